// Reads the samples through the one input layer, recovers each family's parameters, and prints them to paste back.
#include "Reverse.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>

#include "AvailableMemory.h"
#include "Escape.h"
#include "HexFormat.h"
#include "InputFile.h"
#include "OutputBuffer.h"
#include "reverse/CrcReverse.h"
#include "reverse/ModSumReverse.h"

namespace {

// A sample's file read whole into bytes; a failure written and its status given.
ExitStatus ReadSample(const std::string& name, std::vector<uint8_t>& bytes) {
  std::optional<InputFile> file;
  RangeFailure failure = InputFile::Open(name, InputRules::FilesAndStreams, file);
  if (failure.status == RangeStatus::RANGE_OK) failure = file->HoldWhole(AvailableMemory());
  if (failure.status == RangeStatus::RANGE_OK) {
    const uint64_t size = *file->Size();
    try {
      bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      failure = {RangeStatus::RANGE_TOO_LARGE, {}, size, size};
    }
    if (failure.status == RangeStatus::RANGE_OK) {
      RangeReader reader(*file, 0, size, PastEnd::Fail, true);
      if (!reader.ReadInto(bytes)) failure = reader.Failure();
    }
  }
  if (failure.status == RangeStatus::RANGE_OK) return ExitStatus::Done;
  const RangeMessage message = DescribeFailure(failure, QuotedName(name));
  return ReportFailure(failure.status == RangeStatus::RANGE_TOO_LARGE ? ExitStatus::TooLarge : ExitStatus::OpenFailed,
                       message.strEnglish, message.strJapanese);
}

std::string Hex(uint64_t value, int bits) {
  std::string text;
  AppendHex64(text, value, (bits + 3) / 4);
  return text;
}

std::string CrcLine(const reverse::CrcCandidate& candidate) {
  const model::CrcParameters& p = candidate.params;
  std::string line = "width=" + std::to_string(p.width) + " poly=" + Hex(p.poly, p.width) +
                     " init=" + Hex(p.init, p.width) + (p.refin ? " refin=true" : " refin=false") +
                     (p.refout ? " refout=true" : " refout=false") + " xorout=" + Hex(p.xorout, p.width);
  for (const model::CrcParameters* known : candidate.catalogue) line += "  " + known->name;
  return line + "\n";
}

std::string ModSumLine(const reverse::ModSumCandidate& candidate) {
  const model::ModSumParameters& p = candidate.params;
  std::string line = "modsum --accumulator " + std::to_string(p.accumulatorBits) + " --element " +
                     std::to_string(p.elementBytes) + (p.bBigEndian ? " --endian big" : " --endian little");
  if (p.bOnesComplement) line += " --ones-complement";
  if (p.modulus != 0) line += " --modulus " + Hex(p.modulus, p.accumulatorBits);
  if (p.bNegate) line += " --negate";
  if (candidate.qwInit != 0) line += " --initial " + Hex(candidate.qwInit, p.accumulatorBits);
  return line + "\n";
}

// What one more sample would settle, as a note's end.
std::string WouldSettle(uint32_t next) {
  if ((next & reverse::kSameLength) && (next & reverse::kNewLength)) {
    return "one more sample, of a length given or a new one, would settle it";
  }
  if (next & reverse::kSameLength) return "one more sample as long as one given would settle it";
  if (next & reverse::kNewLength) return "one more sample of a new length would settle it";
  return "no further sample can settle it";
}

void Note(std::string_view english, std::string_view japanese) {
  std::fprintf(stderr, "spanscan: %.*s / %.*s\n", static_cast<int>(english.size()), english.data(),
               static_cast<int>(japanese.size()), japanese.data());
}

}  // namespace

ExitStatus RunReverse(const Command& command) {
  std::vector<std::vector<uint8_t>> contents(command.files.size());
  std::vector<reverse::Sample> samples;
  for (size_t i = 0; i < command.files.size(); ++i) {
    std::string name = command.files[i];
    reverse::Sample sample;
    if (command.stored) {
      const StoredTarget& stored = *command.stored;
      sample.stored = stored.place == StoredTarget::Place::At ? reverse::Sample::Stored::kAtOffset
                                                              : reverse::Sample::Stored::kAtEnd;
      sample.qwOffset = stored.qwOffset;
      sample.bBigEndian = stored.bigEndian.value_or(false);
    } else {
      const size_t colon = name.rfind(':');
      const std::optional<uint64_t> value = ParseStrictHex(std::string_view(name).substr(colon + 1));
      if (!value) {
        return ReportFailure(ExitStatus::Usage,
                             "sample '" + EscapeControls(name) + "': the checksum after ':' is no hexadecimal number",
                             "使い方が正しくありません（spanscan --help を参照）");
      }
      sample.qwValue = *value;
      name.resize(colon);
    }
    if (const ExitStatus read = ReadSample(name, contents[i]); read != ExitStatus::Done) return read;
    sample.bytes = contents[i];
    samples.push_back(sample);
  }
  const auto asked = [&](std::string_view family) {
    return command.families.empty() ||
           std::find(command.families.begin(), command.families.end(), family) != command.families.end();
  };
  OutputBuffer out(stdout);
  size_t found = 0;
  if (asked("crc")) {
    reverse::CrcReverseOptions options;
    options.width = command.nWidth;
    // Without a width, every wider width fits too with the poly times a power of x: the polys of real CRCs, with
    // their x^0 term, are what is wanted.
    options.bOddPolysOnly = command.nWidth == 0;
    options.threads = command.nThreads;
    try {
      const reverse::CrcReverseResult crc = reverse::ReverseCrc(samples, options);
      for (const reverse::CrcCandidate& candidate : crc.candidates) {
        out.Append(CrcLine(candidate));
        if (candidate.freeDirections.size() > static_cast<size_t>(candidate.nInherent)) {
          Note("init and xorout of width=" + std::to_string(candidate.params.width) +
                   " poly=" + Hex(candidate.params.poly, candidate.params.width) + " are not settled; " +
                   WouldSettle(crc.nextSample),
               "init と xorout が決まりません");
        }
      }
      found += crc.candidates.size();
      if (crc.bPolyFree) {
        Note("for some widths the samples fit any CRC polynomial (give two samples of one length, or three lengths); " +
                 WouldSettle(crc.nextSample),
             "サンプルが足りないため多項式が決まりません");
      }
      if (crc.bTruncated)
        Note("more CRC polynomials fit than are listed", "一致する多項式が多すぎて一部のみ表示しています");
    } catch (const std::bad_alloc&) {
      return ReportFailure(ExitStatus::TooLarge, "the samples' polynomials are too large for memory",
                           "範囲が大きすぎてメモリに読み込めません");
    }
  }
  if (asked("modsum")) {
    const reverse::ModSumReverseResult sums = reverse::ReverseModSum(samples);
    for (const reverse::ModSumCandidate& candidate : sums.candidates) out.Append(ModSumLine(candidate));
    found += sums.candidates.size();
    if (sums.bModulusFree) {
      Note("for some sums any modulus above the values fits; " + WouldSettle(sums.nextSample),
           "サンプルが足りないため法が決まりません");
    }
    if (sums.bTruncated) Note("more moduli fit than are listed", "一致する法が多すぎて一部のみ表示しています");
  }
  out.Flush();
  if (out.Failed())
    return ReportFailure(ExitStatus::WriteFailed, "cannot write standard output", "標準出力に書き込めません");
  return found == 0 ? ExitStatus::NotFound : ExitStatus::Done;
}
