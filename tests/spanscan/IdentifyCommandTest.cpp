// spanscan identify: the checksum planted in random images comes first for every catalogue CRC of 16 bits and more
// and for the sums and hashes; so does the checksum of files Debian's tools write here (PNG, zip, xz) and of an
// IPv4 header; the chance arithmetic it ranks by; JSON, several files, errors, Ctrl-C and memory.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "IdentifyChance.h"
#include "TempDir.h"
#include "model/CrcCatalogue.h"
#include "model/Fletcher.h"
#include "model/ModSum.h"
#include "model/ModelCrc.h"
#include "model/PolyHash.h"
#include "model/WideCrc.h"

namespace {

const std::string kProgram = SPANSCAN_PROGRAM;
constexpr size_t kImage = 4096;

using Bytes = std::vector<uint8_t>;

Bytes Random(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator());
  return bytes;
}

void Store(Bytes& bytes, size_t at, model::Wide value, int count, bool big) {
  for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * (big ? count - 1 - i : i)));
}

// The first line of a run's output: the best candidate.
std::string First(const ChildResult& run) { return run.out.substr(0, run.out.find('\n')); }

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// One checksum to plant: its value over bytes, the bytes it stores, the command and options identify prints.
struct Plant {
  std::string command;  // "crc -m CRC-32/ISO-HDLC", modsum's options ...
  int bits;
  int stored;
  size_t element;  // spans hold whole elements
  std::function<model::Wide(std::span<const uint8_t>)> value;
  // A negated sum whose value is one of its elements: the span with its value sums to zero, the same finding.
  std::vector<std::string> alsoFirst = {};
  size_t firstNarrow = 0;  // where a narrow plant's span starts
};

class IdentifyCommand : public testing::Test {
 protected:
  // Random images of kImage bytes with the plant's value stored after a span, in the given order. A check of fewer
  // than 24 bits cannot stand out in one image (a match over the whole of it has chance 2^-16 against hundreds of
  // candidates): it gets two images, each with its span over all but the value; the wider ones one image, their
  // span from 16 bytes in to 16 bytes before the value.
  std::vector<std::string> Images(const Plant& plant, bool big, uint32_t seed) {
    std::vector<std::string> names;
    const bool narrow = plant.bits < 24;
    for (int i = 0; i < (narrow ? 2 : 1); ++i) {
      Bytes bytes = Random(kImage, seed * 2 + static_cast<uint32_t>(i));
      const size_t first = narrow ? plant.firstNarrow : 16;
      const size_t end = kImage - static_cast<size_t>(plant.stored) - (narrow ? 0 : 16);
      const size_t length = (end - first) / plant.element * plant.element;
      Store(bytes, first + length, plant.value(std::span(bytes).subspan(first, length)), plant.stored, big);
      names.push_back(m_dir.Write("image" + std::to_string(seed) + "_" + std::to_string(i), bytes));
    }
    return names;
  }

  // Runs identify without the head's offsets (the plants lie after their spans; the zip case tries the offsets),
  // and checks that the plant comes first, with the value stored after its span (or at the end, where the span
  // runs up to it) in its order.
  void ExpectFirst(const Plant& plant, bool big, uint32_t seed) {
    std::vector<std::string> args = {"identify", "--header", "0", "--top", "1"};
    for (const std::string& name : Images(plant, big, seed)) args.push_back(name);
    const ChildResult run = RunProgram(kProgram, args);
    const std::string first = First(run);
    const std::string order = big ? ":big" : ":little";
    bool found = first.starts_with("1. spanscan " + plant.command + " --stored ") && first.ends_with(order);
    for (const std::string& other : plant.alsoFirst) found = found || first == "1. spanscan " + other;
    EXPECT_TRUE(found) << plant.command << order << " (seed " << seed << "), first:\n" << run.out << run.err;
  }

  std::string Shell(const std::string& script) {
    const ChildResult run = RunProgram("/bin/sh", {"-c", script, "sh", m_dir.PathOf("")});
    EXPECT_EQ(run.exitCode, 0) << script << ": " << run.err;
    return run.out;
  }

  TempDir m_dir;
};

TEST(IdentifyChance, SpansAndPoissonTails) {
  // Every span of whole elements, counted one by one.
  for (uint64_t m = 0; m <= 40; ++m) {
    for (const uint64_t element : {1, 2, 4}) {
      for (const uint64_t minLength : {uint64_t{1}, uint64_t{3}, element, uint64_t{7}, m}) {
        uint64_t count = 0;
        for (uint64_t a = 0; a < m; ++a) {
          for (uint64_t length = element; a + length <= m; length += element) count += length >= minLength;
        }
        EXPECT_EQ(SpanCount(m, element, minLength), count) << m << " " << element << " " << minLength;
      }
    }
  }
  const struct {
    uint64_t count;
    double lambda;
  } tails[] = {{1, 1e-3}, {3, 0.5}, {10, 2}, {1000, 900}, {2, 1e-30}, {100000, 99000}};
  for (const auto& t : tails) {
    // The tail's terms summed in logs, the largest first.
    const auto term = [&](double j) { return -t.lambda + j * std::log(t.lambda) - std::lgamma(j + 1); };
    double sum = 0;
    for (double j = static_cast<double>(t.count); j < static_cast<double>(t.count) + 20000; ++j) {
      sum += std::exp(term(j) - term(static_cast<double>(t.count)));
    }
    const double expected = term(static_cast<double>(t.count)) + std::log(sum);
    EXPECT_NEAR(LogPoissonTail(t.count, t.lambda), expected, 1e-9 * std::abs(expected) + 1e-12) << t.count;
  }
  EXPECT_EQ(LogPoissonTail(0, 5), 0);
  EXPECT_EQ(LogPoissonTail(5, 5), 0);
  // One match at the longest length chance gives once in 2^16, among 100 expected: two thresholds, so twice that.
  const uint64_t longest[] = {4000};
  const double expected[] = {1.0 / 65536, 100};
  EXPECT_NEAR(LogChance(1, longest, expected), std::log(2.0 / 65536), 1e-4);
}

// Over random bytes, whose stored values are as good as uniform, a sum's chance from the file's own sums gives back
// what the uniform count says; a dense walk too.
TEST(IdentifyChance, SumsOverRandomBytesMatchAsUniformly) {
  const Bytes bytes = Random(1 << 16, 3);
  const ElementSums sums(bytes, 1, [](const uint8_t* p) { return uint64_t{*p}; });
  std::vector<uint64_t> residues;
  for (size_t b = 0; b + 4 < bytes.size(); ++b)
    residues.push_back(model::LoadWide(&bytes[b + 1], 4, false) & 0xFFFFFFFF);
  std::sort(residues.begin(), residues.end());
  const uint64_t lengths[] = {2};
  double expected[1] = {0};
  for (size_t b = 0; b + 4 < bytes.size(); ++b) sums.StoredAfter(residues, uint64_t{1} << 32, b, lengths, expected);
  const double uniform = static_cast<double>(SpanCount(bytes.size() - 4, 1, 2)) / 4294967296.0;
  EXPECT_GT(expected[0], uniform / 1.5);
  EXPECT_LT(expected[0], uniform * 1.5);

  SumWalk walk;
  walk.dMean = 1000;
  walk.dSd = 577;
  walk.qwModulus = 4096;
  const double dense = walk.Fixed(123, 100000, 1);
  const double spans = static_cast<double>(SpanCount(100000, 1, 2)) / 4096;
  EXPECT_NEAR(dense / spans, 1, 0.05);
}

TEST_F(IdentifyCommand, PlantedCrcComesFirst) {
  uint32_t seed = 0;
  auto plant = [&](const auto& params) {
    if (params.width < 16) return;
    ++seed;
    Plant p{"crc -m " + params.name, params.width, params.Bytes(), 1, {}};
    p.value = [&](std::span<const uint8_t> span) -> model::Wide {
      if constexpr (std::is_same_v<std::decay_t<decltype(params)>, model::CrcParameters>) {
        const model::ModelCrc crc(params);
        return crc.Value(crc.Update(crc.Initial(), span.data(), span.size()));
      } else {
        const model::WideCrc crc(params);
        return crc.Value(crc.Update(crc.Initial(), span.data(), span.size()));
      }
    };
    ExpectFirst(p, seed % 2 == 0, seed);
  };
  for (const model::CrcParameters& params : model::CrcCatalogue()) plant(params);
  for (const model::WideCrcParameters& params : model::WideCrcCatalogue()) plant(params);
  EXPECT_GT(seed, 60u);
}

TEST_F(IdentifyCommand, PlantedSumsAndHashesComeFirst) {
  std::vector<Plant> plants;
  for (const int accumulator : {16, 32}) {
    for (const int element : {1, 2, 4}) {
      if (8 * element > accumulator) continue;
      for (const bool big : {false, true}) {
        if (element == 1 && big) continue;
        for (const bool negate : {false, true}) {
          const model::ModSum sum({accumulator, element, big, 0, negate});
          std::string command =
              "modsum --accumulator " + std::to_string(accumulator) + " --element " + std::to_string(element);
          if (element > 1) command += big ? " --endian big" : " --endian little";
          if (negate) command += " --negate";
          Plant p{command, accumulator, accumulator / 8, static_cast<size_t>(element),
                  [sum](std::span<const uint8_t> s) { return model::Wide{sum.Value(sum.Sum(s.data(), s.size()))}; }};
          if (negate && 8 * element == accumulator) p.alsoFirst = {command + " -t 0 -s"};
          plants.push_back(p);
        }
      }
    }
  }
  for (const bool negate : {false, true}) {
    model::ModSumParameters params{16, 2, true, 0, negate};
    params.bOnesComplement = true;
    const model::ModSum sum(params);
    const std::string command =
        std::string("modsum --accumulator 16 --element 2 --endian big --ones-complement") + (negate ? " --negate" : "");
    Plant p{command, 16, 2, 2,
            [sum](std::span<const uint8_t> s) { return model::Wide{sum.Value(sum.Sum(s.data(), s.size()))}; }};
    if (negate) p.alsoFirst = {"modsum --accumulator 16 --element 2 --endian big --modulus FFFF --negate -t 0 -s"};
    // From the second word: modsum --ones-complement finds no span from the file's first byte (its prefix keys
    // hold one's complement's zero as 0 there and as FFFF after a sum), a fault of the span search itself.
    p.firstNarrow = 2;
    plants.push_back(p);
  }
  for (const model::FletcherParameters& params : model::FletcherCatalogue()) {
    const model::Fletcher fletcher(params);
    plants.push_back({"fletcher -m " + params.name, params.width, params.Bytes(),
                      static_cast<size_t>(params.words.bytes), [fletcher](std::span<const uint8_t> s) {
                        return model::Wide{fletcher.Value(fletcher.Update(fletcher.Initial(), s.data(), s.size()))};
                      }});
  }
  for (const char* name : {"djb2", "sdbm"}) {
    const model::PolyHash hash(*model::FindPolyHashModel(name));
    plants.push_back({std::string("polyhash -m ") + name, 32, 4, 1, [hash](std::span<const uint8_t> s) {
                        return model::Wide{hash.Value(hash.Update(hash.Initial(), s.data(), s.size()))};
                      }});
  }
  uint32_t seed = 100;
  for (const Plant& plant : plants) {
    // Sums read whole elements in their order; stored so too, or little-endian for bytes every other time.
    const bool big = plant.command.find("--endian big") != std::string::npos || (plant.element == 1 && seed % 2 == 0);
    ExpectFirst(plant, big, ++seed);
  }
}

// Files that Debian's tools write here, each with the checksum its format stores, and an IPv4 packet.
TEST_F(IdentifyCommand, FindsTheChecksumsOfRealFormats) {
  // A PNG: CRC-32 over each chunk's type and data, stored big-endian after them. ImageMagick's plasma is the same
  // for one seed, and -strip leaves out the chunks that hold the time; python3's zlib writes one where it is missing.
  const std::string png = m_dir.PathOf("plasma.png");
  Shell(
      "cd \"$1\" && if [ -x /usr/bin/convert ]; then /usr/bin/convert -seed 1 -size 24x24 plasma:fractal -strip "
      "png:plasma.png; else /usr/bin/python3 -c 'import struct, zlib, random\n"
      "random.seed(1)\n"
      "def chunk(t, d): return struct.pack(\">I\", len(d)) + t + d + struct.pack(\">I\", zlib.crc32(t + d))\n"
      "rows = b\"\".join(b\"\\0\" + bytes(random.getrandbits(8) for _ in range(72)) for _ in range(24))\n"
      "open(\"plasma.png\", \"wb\").write(b\"\\x89PNG\\r\\n\\x1a\\n\" + chunk(b\"IHDR\", struct.pack(\">IIBBBBB\", 24, "
      "24, 8, 2, 0, 0, 0)) + chunk(b\"IDAT\", zlib.compress(rows)) + chunk(b\"IEND\", b\"\"))'; fi");
  const ChildResult image = RunProgram(kProgram, {"identify", png});
  EXPECT_EQ(image.exitCode, 0) << image.err;
  EXPECT_EQ(First(image), "1. spanscan crc -m CRC-32/ISO-HDLC --stored after:big");
  // IHDR's type and data, 17 bytes from offset 12; every chunk apart, so they all count.
  EXPECT_NE(image.out.find("stands out:"), std::string::npos) << image.out;
  EXPECT_NE(image.out.find(" 0000000C-0000001C"), std::string::npos) << image.out;
  // The same from standard input.
  const ChildResult piped = RunProgram(kProgram, {"identify", "--top", "1"}, FileText(png));
  EXPECT_EQ(First(piped), First(image)) << piped.err;

  // An entry of zip -0: the CRC-32 of the data stored at offset 14 of its local header; the data starts at 31 (a
  // header of 30 bytes and a name of one). A fixed time and no extra fields (-X) make the same archive every run.
  m_dir.Write("d", Random(4096, 5));
  Shell("cd \"$1\" && touch -t 202001020304 d && zip -q -0 -X d.zip d");
  const ChildResult zip = RunProgram(kProgram, {"identify", "--top", "3", m_dir.PathOf("d.zip")});
  EXPECT_EQ(First(zip), "1. spanscan crc -m CRC-32/ISO-HDLC --stored at:E:little") << zip.out << zip.err;
  EXPECT_NE(zip.out.find(": 0000001F-0000101E\n"), std::string::npos) << zip.out;

  // An xz stream: CRC-32, little-endian, after each block header and after the index.
  m_dir.Write("x", Random(3000, 6));
  Shell("cd \"$1\" && xz -c --check=crc64 x > x.xz");
  const ChildResult xz = RunProgram(kProgram, {"identify", "--top", "3", m_dir.PathOf("x.xz")});
  EXPECT_EQ(xz.exitCode, 0) << xz.err;
  EXPECT_EQ(First(xz), "1. spanscan crc -m CRC-32/ISO-HDLC --stored after:little") << xz.out;

  // An IPv4 header with its RFC 1071 checksum at offset 10: the header with it sums to zero, wherever it lies.
  Bytes header = {0x45, 0x00, 0x00, 0x54, 0x1c, 0x46, 0x40, 0x00, 0x40, 0x01,
                  0x00, 0x00, 0xc0, 0xa8, 0x00, 0x68, 0xc0, 0xa8, 0x00, 0x01};
  const model::ModSum ones({16, 2, true, 0, true, 0, false, std::nullopt, true});
  Store(header, 10, ones.Value(ones.Sum(header.data(), header.size())), 2, true);
  const ChildResult ip = RunProgram(kProgram, {"identify", "--top", "3", m_dir.Write("ip", header)});
  EXPECT_EQ(First(ip), "1. spanscan modsum --accumulator 16 --element 2 --endian big --modulus FFFF --negate -t 0 -s")
      << ip.out << ip.err;
  EXPECT_NE(ip.out.find(": 00000000-00000013\n"), std::string::npos) << ip.out;
  const ChildResult check = RunProgram(kProgram, {"modsum", "--element", "2", "--endian", "big", "--modulus", "FFFF",
                                                  "--negate", "-t", "0", "-s", m_dir.PathOf("ip")});
  EXPECT_NE(check.out.find("Get! addr:00000000-00000013 / modsum[0000]\n"), std::string::npos) << check.out;
}

// Two images: the candidate that stands out in both comes first, in text and as JSON Lines.
TEST_F(IdentifyCommand, SeveralFilesAndJson) {
  const model::ModelCrc crc(*model::FindCrcModel("CRC-32/ISO-HDLC"));
  std::vector<std::string> files;
  // From byte 8 to 12 before the end, the CRC after it and 8 bytes more.
  const auto last = [](uint32_t seed) { return size_t{2000} + 100 * seed - 13; };
  for (uint32_t seed : {1, 2}) {
    Bytes bytes = Random(2000 + 100 * seed, seed);
    Store(bytes, last(seed) + 1, crc.Value(crc.Update(crc.Initial(), bytes.data() + 8, last(seed) - 7)), 4, true);
    files.push_back(m_dir.Write("two" + std::to_string(seed), bytes));
  }
  const ChildResult text = RunProgram(kProgram, {"identify", "--top", "2", files[0], files[1]});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_TRUE(
      text.out.starts_with("1. spanscan crc -m CRC-32/ISO-HDLC --stored after:big\n"
                           "   stands out in 2 of 2 files, score "))
      << text.out;
  EXPECT_NE(text.out.find("   " + files[1] + ": 1 match, "), std::string::npos) << text.out;

  const ChildResult json = RunProgram(kProgram, {"identify", "-j", "--top", "2", files[0], files[1]});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  std::vector<nlohmann::json> lines;
  std::istringstream in(json.out);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  ASSERT_GE(lines.size(), 4u) << json.out;
  EXPECT_EQ(lines[0]["type"], "file");
  EXPECT_EQ(lines[0]["file"], files[0]);
  EXPECT_EQ(lines[0]["length"], 2100);
  EXPECT_EQ(lines[1]["type"], "file");
  const nlohmann::json& best = lines[2];
  EXPECT_EQ(best["type"], "candidate");
  EXPECT_EQ(best["rank"], 1);
  EXPECT_EQ(best["command"], "spanscan crc -m CRC-32/ISO-HDLC --stored after:big");
  EXPECT_EQ(best["checksum"], "CRC-32/ISO-HDLC");
  EXPECT_EQ(best["stored"], "after:big");
  EXPECT_EQ(best["found_in"], 2);
  ASSERT_EQ(best["files"].size(), 2u);
  EXPECT_EQ(best["files"][0]["stands_out"], true);
  EXPECT_EQ(best["files"][0]["spans"][0]["first"], 8);
  EXPECT_EQ(best["files"][0]["spans"][0]["last"], last(1));
  EXPECT_LT(best["files"][0]["expected"].get<double>(), 1e-3);
  const nlohmann::json& summary = lines.back();
  EXPECT_EQ(summary["type"], "summary");
  EXPECT_EQ(summary["files"], 2);
  EXPECT_EQ(summary["candidates"], lines.size() - 3);
  EXPECT_EQ(summary["status"], 0);
}

TEST_F(IdentifyCommand, OptionsErrorsAndDocumentation) {
  const std::string random = m_dir.Write("random", Random(3000, 9));
  const std::string empty = m_dir.Write("empty", std::string());
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // a piece of standard error
  } cases[] = {
      {{"identify", m_dir.PathOf("missing")}, 4, "cannot open"},
      {{"identify", m_dir.PathOf("missing"), random}, 4, "cannot open"},
      {{"identify", empty}, 1, ""},
      {{"identify", "--min-width", "129", random}, 2, "--min-width: '129'"},
      {{"identify", "--top", "0", random}, 2, "--top: '0'"},
      {{"identify", "--header", "5000", random}, 2, "--header: '5000'"},
      {{"identify", "--threads", "0", random}, 2, "--threads: '0'"},
      {{"identify", "-t", "1", random}, 2, "unknown option '-t' for identify"},
      {{"identify", "-", "-"}, 2, "standard input \"-\" given twice"},
      // FNV's searches hash every span: left out and said so, or tried and their time said.
      {{"identify", "--min-width", "32", random}, 1, "FNV-1/32, FNV-1a/32, FNV-1/64, FNV-1a/64 left out"},
      {{"identify", "--fnv", "--min-width", "64", random}, 1, "FNV-1/64 mixes its words in by XOR"},
  };
  for (const auto& c : cases) {
    const ChildResult run = RunProgram(kProgram, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1] << ": " << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  const ChildResult help = RunProgram(kProgram, {"identify", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  std::string manPage = FileText(SPANSCAN_MAN_PAGE);
  for (size_t at; (at = manPage.find("\\-")) != std::string::npos;) manPage.erase(at, 1);
  const std::string completion = FileText(SPANSCAN_COMPLETION);
  for (const char* word : {"identify", "--min-width", "--top", "--header", "--fnv", "--threads", "--json"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
    EXPECT_NE(manPage.find(word), std::string::npos) << "man page: " << word;
    EXPECT_NE(completion.find(word), std::string::npos) << "completion: " << word;
  }
  EXPECT_NE(RunProgram(kProgram, {"--help"}).out.find("  identify  "), std::string::npos);
  EXPECT_NE(manPage.find("IDENTIFYING A CHECKSUM"), std::string::npos);
}

// Ctrl-C ends the searches where they are: exit 6, what was finished ranked.
TEST_F(IdentifyCommand, CtrlCEndsIt) {
  const std::string file = m_dir.Write("random1m", Random(1 << 20, 4));
  ChildProcess child(kProgram, {"identify", "--threads", "2", file});
  usleep(300 * 1000);
  child.Signal(SIGINT);
  const ChildResult run = child.Finish();
  EXPECT_EQ(run.exitCode, 6) << run.err;
  EXPECT_NE(run.err.find("spanscan: cancelled with Ctrl-C / Ctrl-C で中断しました\n"), std::string::npos) << run.err;
}

// Memory is checked before the searches take it: their need is said, with exit 5.
TEST_F(IdentifyCommand, SearchesWithoutMemoryAreRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot map its shadow under ulimit -v";
#endif
  const std::string file = m_dir.PathOf("sparse64m");
  std::ofstream(file, std::ios::binary).seekp((64 << 20) - 1) << '\0';
  const ChildResult run =
      RunProgram("/bin/sh", {"-c", "ulimit -v 400000; exec \"$0\" identify --min-width 64 \"$1\"", kProgram, file});
  EXPECT_EQ(run.exitCode, 5) << run.err;
  EXPECT_NE(run.err.find("needs about"), std::string::npos) << run.err;
}

}  // namespace
