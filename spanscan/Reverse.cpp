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
#include "Offsets.h"
#include "OutputBuffer.h"
#include "model/ModelText.h"
#include "reverse/CrcReverse.h"
#include "reverse/FletcherReverse.h"
#include "reverse/ModSumReverse.h"
#include "reverse/PolyHashReverse.h"

namespace {

// A sample's file read whole into bytes; a failure written and its status given.
ExitStatus ReadSample(const std::string& name, std::vector<uint8_t>& bytes) {
  // Each step runs only while failure still says RANGE_OK, so the first thing to go wrong is what
  // the single report at the end describes.
  std::optional<InputFile> file;
  RangeFailure failure = InputFile::Open(name, InputRules::FilesAndStreams, file);
  if (failure.status == RangeStatus::RANGE_OK) failure = file->HoldWhole(AvailableMemory());
  if (failure.status == RangeStatus::RANGE_OK) {
    // Size() is dereferenced without a test, which relies on HoldWhole having succeeded just
    // before.
    const uint64_t size = *file->Size();
    try {
      bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      // Running out of memory here becomes the same failure as a range too large, so it gets the
      // same message and status instead of ending the program by an exception.
      failure = {RangeStatus::RANGE_TOO_LARGE, {}, size, size};
    }
    if (failure.status == RangeStatus::RANGE_OK) {
      RangeReader reader(*file, 0, size, PastEnd::Fail, true);
      if (!reader.ReadInto(bytes)) failure = reader.Failure();
    }
  }
  if (failure.status == RangeStatus::RANGE_OK) return ExitStatus::Done;
  const RangeMessage message = DescribeFailure(failure, QuotedName(name));
  // Only a size too large for memory has its own status; every other failure is reported as
  // OpenFailed.
  return ReportFailure(failure.status == RangeStatus::RANGE_TOO_LARGE ? ExitStatus::TooLarge : ExitStatus::OpenFailed,
                       message.strEnglish, message.strJapanese);
}

// value at the digits of a value of that many bits (up to 128).
std::string Hex(model::Wide value, int bits) {
  // Rounded up to whole digits: 12 bits take 3 digits, 5 bits take 2 and 128 bits take 32.
  const int digits = (bits + 3) / 4;
  std::string text;
  // AppendHex64 takes 64 bits at a time, so digits beyond 16 come from the upper half first. An
  // 82-bit value has 21 digits: 5 from the upper half, then 16 from the lower.
  if (digits > 16) AppendHex64(text, static_cast<uint64_t>(value >> 64), digits - 16);
  AppendHex64(text, static_cast<uint64_t>(value), std::min(digits, 16));
  return text;
}

// A template because the search returns two lists whose value types differ. The numbers are padded
// to the width, as in "width=16 poly=1021 init=0000 refin=false refout=false xorout=0000". Each
// catalogue name that fits follows after two spaces, so there may be none or several.
template <class Value>
std::string CrcLine(const reverse::BasicCrcCandidate<Value>& candidate) {
  const model::BasicCrcParameters<Value>& p = candidate.params;
  std::string line = "width=" + std::to_string(p.width) + " poly=" + Hex(p.poly, p.width) +
                     " init=" + Hex(p.init, p.width) + (p.refin ? " refin=true" : " refin=false") +
                     (p.refout ? " refout=true" : " refout=false") + " xorout=" + Hex(p.xorout, p.width);
  for (const model::BasicCrcParameters<Value>* known : candidate.catalogue) line += "  " + known->name;
  return line + "\n";
}

// Builds a modsum command line. A modulus or an initial value of 0 is left out, as are flags that
// are off, so a plain byte sum in 16 bits is just "modsum --accumulator 16 --element 1 --endian
// little".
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

// A Fletcher sum or a polynomial hash as --model takes it back, a catalogue name after it.
std::string ModelLine(std::string text, const std::string& name) {
  if (!name.empty()) text += "  " + name;
  return text + "\n";
}

// What one more sample would settle, as a note's end.
std::string WouldSettle(uint32_t next) {
  // next is a set of flags. Both together must be tested first, or the single tests below would
  // name only one of the two kinds of sample that help.
  if ((next & reverse::kSameLength) && (next & reverse::kNewLength)) {
    return "one more sample, of a length given or a new one, would settle it";
  }
  if (next & reverse::kSameLength) return "one more sample as long as one given would settle it";
  if (next & reverse::kNewLength) return "one more sample of a new length would settle it";
  return "no further sample can settle it";
}

// Notes go straight to standard error while candidates wait in the OutputBuffer, so a note can
// appear before the line it is about. That is why notes on one candidate repeat its width and
// other parameters. The views need not end in a null character, hence the explicit lengths in the
// format.
void Note(std::string_view english, std::string_view japanese) {
  std::fprintf(stderr, "spanscan: %.*s / %.*s\n", static_cast<int>(english.size()), english.data(),
               static_cast<int>(japanese.size()), japanese.data());
}

void NoteMany(size_t count, std::string_view family, uint32_t next) {
  // A single candidate needs no note, and none at all is told by the exit status.
  if (count > 1) {
    Note(std::to_string(count) + " " + std::string(family) + " fit the samples; " + WouldSettle(next),
         "複数の候補が一致します");
  }
}

// Fletcher's sums: each candidate, and what the samples leave open.
size_t ReportFletcher(const std::vector<reverse::Sample>& samples, int width, OutputBuffer& out) {
  reverse::FletcherReverseOptions options;
  options.width = width;
  const reverse::FletcherReverseResult sums = reverse::ReverseFletcher(samples, options);
  for (const reverse::FletcherCandidate& candidate : sums.candidates) {
    const model::FletcherParameters& p = candidate.params;
    out.Append(ModelLine(model::FormatFletcherModel(p, model::ModelForm::Spanscan), p.name));
    // A step other than 0 means init is known only up to multiples of it. In hexadecimal, with
    // modulus FF and step 55, an init of 10 stands for 65 and BA as well; the next step wraps back
    // to 10. The line printed shows one of them. Both numbers are written at half the width, the
    // size of one of the two running sums.
    if (candidate.qwInitAStep != 0) {
      Note("init of the Fletcher sum width=" + std::to_string(p.width) + " modulus=" + Hex(p.Modulus(), p.width / 2) +
               " is settled only modulo " + Hex(candidate.qwInitAStep, p.width / 2) +
               " (initb and addout follow it); " + WouldSettle(sums.nextSample),
           "init が決まりません");
    }
  }
  // The list then holds catalogue entries only, so NoteMany's count would understate what fits;
  // this note replaces it.
  if (sums.bAnyFits) {
    Note("one sample fits any Fletcher sum, and only catalogue entries are listed; " + WouldSettle(sums.nextSample),
         "サンプルが足りないためパラメータが決まりません");
  } else {
    NoteMany(sums.candidates.size(), "Fletcher sums", sums.nextSample);
  }
  // Apart from the note above: even a single candidate can leave other moduli open.
  if (sums.bModulusFree) {
    Note(
        "moduli other than 2^(width/2), 2^(width/2) - 1 and the largest primes below 2^8, 2^16 and 2^32 may fit "
        "some Fletcher sums, and are sought from three samples whose sums wrap; " +
            WouldSettle(sums.nextSample),
        "サンプルが足りないため法が決まりません");
  }
  if (sums.bTruncated) Note("more Fletcher moduli fit than are listed", "一致する法が多すぎて一部のみ表示しています");
  // Only listed candidates count. RunReverse adds this to its total, which decides between Done
  // and NotFound.
  return sums.candidates.size();
}

// Polynomial hashes: each candidate, and what the samples leave open.
size_t ReportPolyHash(const std::vector<reverse::Sample>& samples, const Command& command, OutputBuffer& out) {
  reverse::PolyHashReverseOptions options;
  options.width = command.nWidth;
  options.threads = command.nThreads;
  const reverse::PolyHashReverseResult hashes = reverse::ReversePolyHash(samples, options);
  for (const reverse::PolyHashCandidate& candidate : hashes.candidates) {
    const model::PolyHashParameters& p = candidate.params;
    out.Append(ModelLine(model::FormatPolyHashModel(p, model::ModelForm::Spanscan), p.name));
    // nInherent of the free bits can't be settled by any sample, so they alone are no reason for a
    // note. With 3 inherent bits, 3 free bits pass in silence and 5 bring the note.
    if (candidate.nFreeInitBits > candidate.nInherent) {
      Note("the top " + std::to_string(candidate.nFreeInitBits) +
               " bits of init of the polynomial hash width=" + std::to_string(p.width) +
               " factor=" + Hex(p.factor, p.width) + " are not settled (" + std::to_string(candidate.nInherent) +
               " of them no sample can settle; addout follows them); " + WouldSettle(hashes.nextSample),
           "init が決まりません");
    }
  }
  NoteMany(hashes.candidates.size(), "polynomial hashes", hashes.nextSample);
  if (hashes.bFactorFree) {
    Note(
        "for some polynomial hashes the samples fit any factor (h * f + d needs two samples of one length or three "
        "samples, FNV three samples), and only catalogue entries are listed there; " +
            WouldSettle(hashes.nextSample),
        "サンプルが足りないため係数が決まりません");
  }
  // After this note a missing hash proves nothing, since part of the search was given up.
  if (hashes.bTruncated) {
    Note("some polynomial hashes left too many factors open and were not searched to the end",
         "候補が多すぎるため一部の探索を打ち切りました");
  }
  return hashes.candidates.size();
}

}  // namespace

ExitStatus RunReverse(const Command& command) {
  // Sized once for all the files and never resized, so each element stays in place until the
  // function returns, through all the searches below.
  std::vector<std::vector<uint8_t>> contents(command.files.size());
  std::vector<reverse::Sample> samples;
  for (size_t i = 0; i < command.files.size(); ++i) {
    std::string name = command.files[i];
    reverse::Sample sample;
    // The checksum comes from one of two places: inside the file, at an offset or at its end, or
    // after the last ':' of the argument. In the first case the whole argument is the file's name.
    if (command.stored) {
      const StoredTarget& stored = *command.stored;
      sample.stored = stored.place == StoredTarget::Place::At ? reverse::Sample::Stored::kAtOffset
                                                              : reverse::Sample::Stored::kAtEnd;
      sample.qwOffset = stored.qwOffset;
      // Little-endian unless the command gives a byte order.
      sample.bBigEndian = stored.bigEndian.value_or(false);
    } else {
      // The last colon is the separator, as a name may hold colons itself: "a:b.bin:1D0F" is the
      // file a:b.bin with the checksum 1D0F.
      const size_t colon = name.rfind(':');
      const std::optional<model::Wide> value = ParseStrictHexWide(std::string_view(name).substr(colon + 1));
      if (!value) {
        return ReportFailure(ExitStatus::Usage,
                             "sample '" + EscapeControls(name) + "': the checksum after ':' is no hexadecimal number",
                             "使い方が正しくありません（spanscan --help を参照）");
      }
      // The checksum can have 128 bits; its two halves are kept apart.
      sample.qwValue = static_cast<uint64_t>(*value);
      sample.qwValueHigh = static_cast<uint64_t>(*value >> 64);
      // Cut only after the checksum has been parsed, so that the message above can quote the
      // argument as it was given.
      name.resize(colon);
    }
    // ReadSample has already written its message, so only the status is passed on. The first file
    // that fails ends the run before any search starts.
    if (const ExitStatus read = ReadSample(name, contents[i]); read != ExitStatus::Done) return read;
    sample.bytes = contents[i];
    samples.push_back(sample);
  }
  // No family named means all of them. The order of the searches below is fixed, whatever the
  // order in the command.
  const auto asked = [&](std::string_view family) {
    return command.families.empty() ||
           std::find(command.families.begin(), command.families.end(), family) != command.families.end();
  };
  // If a search runs out of memory and returns early, the destructor still writes the candidates
  // found so far. The normal way out flushes by hand, because Failed() can be asked only while the
  // buffer exists.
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
      // Generic, since candidates and wideCandidates hold different types; both get the same line
      // and the same note.
      const auto report = [&](const auto& candidate) {
        out.Append(CrcLine(candidate));
        // As many free directions as are inherent is the best any samples can do, so only more
        // than that brings the note.
        if (candidate.freeDirections.size() > static_cast<size_t>(candidate.nInherent)) {
          Note("init and xorout of width=" + std::to_string(candidate.params.width) +
                   " poly=" + Hex(candidate.params.poly, candidate.params.width) + " are not settled; " +
                   WouldSettle(crc.nextSample),
               "init と xorout が決まりません");
        }
      };
      std::for_each(crc.candidates.begin(), crc.candidates.end(), report);
      std::for_each(crc.wideCandidates.begin(), crc.wideCandidates.end(), report);
      found += crc.Count();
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
    reverse::ModSumReverseOptions options;
    // The one width option means the accumulator's size in this family.
    options.accumulatorBits = command.nWidth;
    const reverse::ModSumReverseResult sums = reverse::ReverseModSum(samples, options);
    for (const reverse::ModSumCandidate& candidate : sums.candidates) out.Append(ModSumLine(candidate));
    found += sums.candidates.size();
    if (sums.bModulusFree) {
      Note("for some sums any modulus above the values fits; " + WouldSettle(sums.nextSample),
           "サンプルが足りないため法が決まりません");
    }
    if (sums.bTruncated) Note("more moduli fit than are listed", "一致する法が多すぎて一部のみ表示しています");
  }
  if (asked("fletcher")) found += ReportFletcher(samples, command.nWidth, out);
  if (asked("polyhash")) {
    try {
      // A bad_alloc leaves before found is updated, but the function returns at once with
      // TooLarge, so the total is not used.
      found += ReportPolyHash(samples, command, out);
    } catch (const std::bad_alloc&) {
      return ReportFailure(ExitStatus::TooLarge, "the samples' words are too large for memory",
                           "範囲が大きすぎてメモリに読み込めません");
    }
  }
  // Failed() covers only writes already tried, so the rest of the buffer must go out before it is
  // asked.
  out.Flush();
  if (out.Failed())
    return ReportFailure(ExitStatus::WriteFailed, "cannot write standard output", "標準出力に書き込めません");
  // Reached only if the output was written: a write failure takes precedence over the search's
  // result. Notes don't count, so a run that prints only notes ends as NotFound.
  return found == 0 ? ExitStatus::NotFound : ExitStatus::Done;
}
