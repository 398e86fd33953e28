// --group end to end: its lines and objects, expanded into spans, against the brute force's own match lines.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

namespace {

// Checks that grouped output says the same as plain match output. The program runs three times per
// case: with -s alone, with --group added, and with -j on top. MatchLines turns the first output
// into a multiset of spans; GroupLines and JsonList read the lists of the other two, and Expand
// multiplies them out into the same kind of multiset, so the three can be compared directly. A
// second test pins exact output and exit statuses on a nine-byte file.
const std::string kProgram = SPANSCAN_PROGRAM;

// The spans of every job, a span matched by two jobs twice.
using SpanSet = std::multiset<std::pair<uint64_t, uint64_t>>;

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(out.substr(at, end - at));
  }
  return lines;
}

// The spans of the match lines "Get! addr:FIRST-LAST / ...".
SpanSet MatchLines(const std::string& out) {
  SpanSet spans;
  for (const std::string& line : Lines(out)) {
    const size_t dash = line.find('-', 10);
    // The conversion stops at the first character that is not a hexadecimal digit, so the space
    // before the slash ends LAST.
    spans.insert(
        {std::stoull(line.substr(10, dash - 10), nullptr, 16), std::stoull(line.substr(dash + 1), nullptr, 16)});
  }
  return spans;
}

// Every start with every end at or after it.
void Expand(const std::vector<uint64_t>& starts, const std::vector<uint64_t>& ends, SpanSet& spans) {
  // A group may hold ends that lie before some of its starts; those pairs are no spans. Starts 0
  // and 4 with ends 2 and 6 give 0-2, 0-6 and 4-6.
  for (const uint64_t a : starts)
    for (const uint64_t b : ends)
      if (a <= b) spans.insert({a, b});
}

// A list of "FIRST" and "FIRST-LAST" in hexadecimal, comma-separated, each run longer than one position.
std::vector<uint64_t> TextList(const std::string& list) {
  std::vector<uint64_t> positions;
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(at, end - at);
    EXPECT_GE(item.find('-') == std::string::npos ? item.size() : item.find('-'), 8u) << item;
    const uint64_t first = std::stoull(item, nullptr, 16);
    const uint64_t last =
        item.find('-') == std::string::npos ? first : std::stoull(item.substr(item.find('-') + 1), nullptr, 16);
    // A single position must be written without a dash, so a run such as 00000010-00000010 fails
    // here.
    EXPECT_TRUE(last > first || item.find('-') == std::string::npos) << item;
    // Both ends of a run belong to it: 00000010-00000012 yields 16, 17 and 18.
    for (uint64_t p = first; p <= last; ++p) positions.push_back(p);
    at = end + 1;
  }
  return positions;
}

// The spans of "Group! starts:LIST ends:LIST / NAME[TARGET]" lines, each target's groups in ascending first start.
SpanSet GroupLines(const std::string& out, const std::string& tail) {
  SpanSet spans;
  std::map<std::string, uint64_t> lastFirst;
  for (const std::string& line : Lines(out)) {
    EXPECT_TRUE(line.starts_with("Group! starts:") && line.ends_with(tail)) << line;
    const size_t ends = line.find(" ends:");
    const std::vector<uint64_t> starts = TextList(line.substr(14, ends - 14));
    const std::string job = line.substr(line.rfind(" / "));
    // The order is checked per job, since lines of several jobs may share the output. It is
    // strict: two groups of one job with the same first start fail.
    EXPECT_TRUE(!lastFirst.contains(job) || starts.front() > lastFirst[job]) << line;
    lastFirst[job] = starts.front();
    // The list of ends lies between the 6 characters of " ends:" and the last " / ". A slash
    // inside a name such as CRC-8/SMBUS has no spaces around it and is not taken for that
    // separator.
    Expand(starts, TextList(line.substr(ends + 6, line.rfind(" / ") - ends - 6)), spans);
  }
  return spans;
}

// Takes plain numbers as single positions and two-element arrays as runs that include both ends,
// the JSON counterpart of TextList.
std::vector<uint64_t> JsonList(const nlohmann::json& list) {
  std::vector<uint64_t> positions;
  for (const nlohmann::json& item : list) {
    if (item.is_array()) {
      for (uint64_t p = item[0]; p <= item[1].get<uint64_t>(); ++p) positions.push_back(p);
    } else {
      positions.push_back(item);
    }
  }
  return positions;
}

struct GroupCase {
  const char* name;
  std::vector<std::string> args;  // the command and its checksum; -s, --group, -j and the file follow
  std::string tail;               // what ends each text line
};

TEST(GroupCommand, ExpandsToTheBruteForcesMatches) {
  TempDir dir;
  std::mt19937 random(7);
  // Random bytes with a run of zeros, whose equal keys come as runs of consecutive offsets.
  std::string bytes(3000, '\0');
  // Offsets 1000 to 1199 stay zero and draw nothing from the generator. The fixed seed gives the
  // same bytes on each run.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = i >= 1000 && i < 1200 ? '\0' : static_cast<char>(random());
  const std::string file = dir.Write("data", bytes);
  const GroupCase cases[] = {
      {"crc16", {"crc16", "-i", "0", "-t", "0"}, " / crc16[0000]"},
      {"a model with two targets, one a job", {"crc", "-m", "CRC-8/SMBUS", "-t", "0,5A"}, "]"},
      {"models wider than 16 bits", {"crc", "-m", "CRC-32/XFER", "-m", "CRC-64/ECMA-182", "-t", "0"}, "0]"},
      {"a stored value", {"crc", "-m", "CRC-8/SMBUS", "--stored", "after"}, " / CRC-8/SMBUS"},
      {"a modular sum of words",
       {"modsum", "--accumulator", "8", "--element", "2", "--stored", "after:big"},
       " / modsum"},
      {"a range and windows",
       {"crc", "-m", "CRC-8/SMBUS", "-t", "0", "-r", "100:", "--start-range", "200:4FF", "--end-range", "400:"},
       " / CRC-8/SMBUS[00]"},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.push_back("-s");
    // The file name goes into a copy, because args gains --group and -j for the later runs and the
    // file has to follow the options.
    const ChildResult matches = RunProgram(kProgram, [&] {
      std::vector<std::string> a = args;
      a.push_back(file);
      return a;
    }());
    const SpanSet expected = MatchLines(matches.out);
    // Without a match to expand, the comparisons below would hold for empty output and prove
    // nothing.
    ASSERT_FALSE(expected.empty());
    args.push_back("--group");
    const ChildResult text = RunProgram(kProgram, [&] {
      std::vector<std::string> a = args;
      a.push_back(file);
      return a;
    }());
    EXPECT_EQ(text.exitCode, 0) << text.err;
    // Comparing multisets also catches repeats: a span covered by two groups of the same job would
    // count once too often.
    EXPECT_EQ(GroupLines(text.out, c.tail), expected);
    args.push_back("-j");
    args.push_back(file);
    const ChildResult json = RunProgram(kProgram, args);
    EXPECT_EQ(json.exitCode, 0) << json.err;
    SpanSet spans;
    uint64_t fileMatches = 0;
    for (const std::string& line : Lines(json.out)) {
      const nlohmann::json object = nlohmann::json::parse(line);
      if (object["type"] == "group") {
        EXPECT_EQ(object["file"], file);
        const size_t before = spans.size();
        Expand(JsonList(object["starts"]), JsonList(object["ends"]), spans);
        // Expand adds one entry for each valid pair, so the growth of spans is the number of
        // matches this group must report, with pairs whose end precedes the start left out.
        EXPECT_EQ(object["matches"].get<uint64_t>(), spans.size() - before);
      } else if (object["type"] == "file") {
        fileMatches += object["matches"].get<uint64_t>();
      } else {
        EXPECT_EQ(object["type"], "summary");
        // The summary counts matches over all jobs, and the file objects must add up to the same
        // total, checked after the loop.
        EXPECT_EQ(object["matches"], expected.size());
        EXPECT_EQ(object["status"], 0);
      }
    }
    EXPECT_EQ(spans, expected);
    EXPECT_EQ(fileMatches, expected.size());
  }
}

TEST(GroupCommand, ExitStatusesAndUsage) {
  TempDir dir;
  // CBF43926 is the well-known CRC-32 of these nine digits, so the span 0 to 8 matches. The range
  // 0:7 leaves out the last byte, and the search then ends with status 1.
  const std::string file = dir.Write("check", "123456789");
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string out;  // the whole output, or, with status 2, a part of the message on standard error
  } cases[] = {
      {{"crc32", "-s", "-t", "CBF43926", "--group", file},
       0,
       "Group! starts:00000000 ends:00000008 / crc32[CBF43926]\n"},
      {{"crc32", "-s", "-t", "CBF43926", "--group", "--crlf", "-r", "0:7", file}, 1, ""},
      {{"crc32", "-s", "-t", "0", "--group", "-j", file},
       1,
       "{\"type\":\"file\",\"file\":\"" + file +
           "\",\"checksum\":\"crc32\",\"first\":0,\"length\":9,\"last\":8,\"target\":\"00000000\",\"matches\":0,"
           "\"cancelled\":false}\n{\"type\":\"summary\",\"files\":1,\"matches\":0,\"status\":1}\n"},
      {{"crc32", "-t", "CBF43926", "--group", file}, 2, "give --scan-all"},
      {{"crc32", "-s", "-n", "-t", "CBF43926", "--group", file}, 2, "--count"},
      {{"crc32", "--each", "--group", file + ":CBF43926"}, 2, "--each"},
      {{"crc", "-m", "CRC-32", "--stored", "at:0", "--group", file}, 2, "--stored after"},
      {{"sum", "-s", "-t", "1", "--group", file}, 2, "sum cannot group"},
      {{"fletcher", "-m", "Adler-32", "-s", "-t", "1", "--group", file}, 2, "cannot group"},
      {{"crc", "-m", "CRC-82/DARC", "-s", "-t", "1", "--group", file}, 2, "CRC-82/DARC cannot group"},
      {{"crc", "-m", "CRC-32", "--word", "16", "-s", "-t", "1", "--group", "-p", file}, 2, "cannot group"},
      {{"crc32", "--as-dialog", "--group", file, "0", "8"}, 2, "--group"},
  };
  for (const auto& c : cases) {
    const ChildResult run = RunProgram(kProgram, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << " " << c.args[1] << ": " << run.err;
    // A refused command must leave standard output empty, and its message is matched by a
    // fragment. For statuses 0 and 1 the whole output has to be equal, so a change of format shows
    // up here.
    if (c.exitCode == 2) {
      EXPECT_NE(run.err.find(c.out), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.out, c.out);
    }
  }
}

}  // namespace
