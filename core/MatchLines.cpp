// The parts of every match line that stay the same through a scan, made once.
#include "MatchLines.h"

#include <algorithm>
#include <bit>
#include <string>

#include "HexFormat.h"
#include "sum/SumTests.h"

namespace {

template <size_t N>
size_t CopyTail(std::array<char, N>& room, const std::string& text) {
  std::memcpy(room.data(), text.data(), text.size());
  return text.size();
}

}  // namespace

size_t WriteHexWide(char* dst, model::Wide value, int digits) {
  int needed = 1;
  for (model::Wide rest = value >> 4; rest != 0; rest >>= 4) ++needed;
  const auto count = static_cast<size_t>(std::max(needed, digits));
  for (size_t d = count; d-- > 0; value >>= 4) dst[d] = "0123456789ABCDEF"[static_cast<unsigned>(value & 0xF)];
  return count;
}

CrcLineFormat::CrcLineFormat(uint64_t base, std::string_view tag, int valueDigits, std::span<const model::Wide> targets,
                             bool lf)
    : m_qwBase(base), m_strTag(tag), m_nValueDigits(valueDigits), m_strEnd(lf ? "]\n" : "]\r\n") {
  size_t longest = 3 + m_strTag.size() + 1 + 32 + 3;  // a stored value's tail
  for (const model::Wide target : targets) {
    std::string tail = " / " + m_strTag + '[';
    char digits[32];
    tail.append(digits, WriteHexWide(digits, target, valueDigits));
    tail += m_strEnd;
    longest = std::max(longest, tail.size());
    Tail& room = m_tails.emplace_back();
    if (tail.size() <= kTailRoom) room.size = CopyTail(room.text, tail);
  }
  // Tails longer than the room (long model names) go the stored value's way, one line at a time.
  if (longest > kTailRoom) m_tails.clear();
  m_nMaxLine = 10 + 16 + 1 + 16 + std::max(longest, kTailRoom);
}

size_t CrcLineFormat::WriteStoredTail(char* dst, model::Wide value) const {
  char* p = dst;
  std::memcpy(p, " / ", 3);
  p += 3;
  std::memcpy(p, m_strTag.data(), m_strTag.size());
  p += m_strTag.size();
  *p++ = '[';
  p += WriteHexWide(p, value, m_nValueDigits);
  std::memcpy(p, m_strEnd.data(), m_strEnd.size());
  return static_cast<size_t>(p + m_strEnd.size() - dst);
}

SumLineFormat::SumLineFormat(uint64_t base, uint32_t target, bool lf) : m_qwBase(base) {
  static constexpr std::array<std::string_view, 3> kLabels = {"1byte", "2bytes", "4bytes"};
  // The DWORD of a match line is zero-filled to 4 digits only, unlike the summary's 8.
  static constexpr std::array<int, 3> kDigits = {sum::kTestDigits[0], sum::kTestDigits[1], 4};
  const std::array<uint32_t, 3> values = {target & 0xFF, target & 0xFFFF, target};
  for (size_t w = 0; w < 3; ++w) {
    for (size_t t = 0; t < 3; ++t) {
      std::string tail = ") 読込幅[";
      tail += kLabels[w];
      tail += "] ";
      tail += sum::kTestNames[t];
      tail += '[';
      AppendHex(tail, values[t], kDigits[t]);
      tail += lf ? "]\n" : "]\r\n";
      m_tails[w][t].size = CopyTail(m_tails[w][t].text, tail);
    }
  }
}
