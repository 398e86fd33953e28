// The parts of every match line that stay the same through a scan, made once.
#include "MatchLines.h"

#include <string>

#include "HexFormat.h"
#include "sum/SumTests.h"

namespace {

constexpr std::array<std::array<char, 2>, 256> MakeHexPairs() {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<std::array<char, 2>, 256> pairs{};
  for (size_t n = 0; n < 256; ++n) pairs[n] = {kDigits[n >> 4], kDigits[n & 0xF]};
  return pairs;
}

template <size_t N>
size_t CopyTail(std::array<char, N>& room, const std::string& text) {
  std::memcpy(room.data(), text.data(), text.size());
  return text.size();
}

}  // namespace

constexpr std::array<std::array<char, 2>, 256> kHexPairs = MakeHexPairs();

CrcMatchFormat::CrcMatchFormat(uint64_t base, std::string_view tag, uint32_t crc, int valueDigits) : m_qwBase(base) {
  std::string tail = " / ";
  tail += tag;
  tail += '[';
  AppendHex(tail, crc, valueDigits);
  tail += "]\r\n";
  m_nTail = CopyTail(m_tail, tail);
}

SumMatchFormat::SumMatchFormat(uint64_t base, uint32_t target) : m_qwBase(base) {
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
      tail += "]\r\n";
      m_tails[w][t].size = CopyTail(m_tails[w][t].text, tail);
    }
  }
}
