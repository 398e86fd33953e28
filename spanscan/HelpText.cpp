// spanscan's help: the overview (spanscan --help) and each command's (spanscan help COMMAND, COMMAND --help).
#include <string>

#include "CommandLine.h"

namespace {

// Printed between a command's usage and its own options, for the seven commands that CommandHelp
// does not exempt. The raw string starts with a line break, which makes the blank line after the
// usage. Identify's and reverse's texts repeat the options they share with this list (--threads,
// and --json for identify), so a change to their wording here may be due there too. The numbers a
// reader types are hexadecimal: a range of 0:7 is 8 bytes because both ends count, and 100:+100 is
// 256 bytes from offset 256, so its last byte is at 1FF.
constexpr std::string_view kCommon = R"(
FILE... are files ("-" is standard input; none: standard input). Each is read where its range lies; a
pipe as it comes. Numbers are hexadecimal (0x allowed).

Options every command takes:
  -r, --range S:E     the bytes from S to E, inclusive, in every FILE; either side may be left out.
                      -N counts from the end (-1 is the last byte); E may be +N, a length
  -t, --target HEX    find the spans whose value is HEX and write a line for each (several: HEX,HEX
                      or -t again); exit 0 when one matched
  -c, --check HEX     exit 0 only when the whole range's value is HEX, in every FILE ("FILE: OK")
  -s, --scan-all      brute force: try every start offset, not only the range's first (Ctrl-C ends it)
  -n, --count         print the number of matches alone
  -j, --json          JSON Lines: an object per match, per file, per error, and a summary
  -p, --pad           zeros past the end of the data instead of an error
      --crlf          CR LF line ends, as the tools' log views have them
      --threads N     brute force's threads (default: one per CPU; 1: none but the calling one)
      --start-range S:E, --end-range S:E   brute force: only spans that start (end) within S..E
      --each          (not sum) the spans common to every file, each FILE:HEX with its own checksum (or
                      FILE with --stored): printed START:END, END -N from the end where the lengths differ
      --group         brute force (crc16, crc32, modsum, crc over bytes up to 64 bits): a line a group,
                      "Group! starts:LIST ends:LIST": each start with each end at or after it is a match
                      (runs of offsets FIRST-LAST); not with --count, --each or --stored at
  -h, --help          this text;  -V, --version  the version
)";

// Goes into each command's help, after the option lists and before the examples. The wording for 0
// and 1 speaks of targets and --check, which reverse and identify do not have; their usage texts
// say what 0 and 1 mean for them. The numbers are typed by hand, so they must be kept in step with
// the values of ExitStatus, which identify's JSON objects also print as "status".
constexpr std::string_view kExitStatus = R"(
Exit status: 0 a target matched, every --check held, or neither was given; 1 no target matched, or a
--check failed; 2 bad usage; 3 bad range; 4 cannot open or read; 5 too large for memory; 6 Ctrl-C;
7 cannot write output.
)";

// The options of the families that read words (their defaults are the model's).
constexpr std::string_view kWordOptions = R"(      --word 8|16|32|64          the words' bits
      --in-endian little|big     their byte order
      --out-endian little|big    a stored value's byte order
      --signed                   the words are two's complement
      --stored after[:little|big] | at:OFFSET[:little|big]
      --target-endian little|big|both
)";

// One command's help in pieces, which CommandHelp joins with the common texts. The fields are
// views of string literals, which live as long as the program, so the table owns nothing and can
// be constexpr. Entries are initialised by position: a command without shared options still needs
// an empty fourth value, or its examples would land in that field and be printed before the exit
// status.
struct Help {
  // Compared whole and with case, so it has to be spelled as the user types it.
  std::string_view command;
  // Begins without a line break or indent, since CommandHelp puts "Usage:" and two spaces before
  // it; the lines after the first bring their own indent. It ends with a line break, so the one
  // that opens the next piece shows as a blank line.
  std::string_view usage;
  // Opens with a line break, to stand apart from what comes before, and ends with one, so that
  // shared's rows can follow directly as part of the same list.
  std::string_view own;     // the command's own options
  // Set for fletcher and polyhash alone, to kWordOptions. That text has no line break at its
  // start, unlike the other pieces, because its rows continue the list in own; one added there
  // would split the list in two.
  std::string_view shared;  // options it shares with others, after its own
  // Comes last, after the exit status, and opens with a line break for the blank line between
  // them.
  std::string_view examples;
};

// Holds the same nine commands as the list in OverviewHelp, so a new command needs an entry in
// both. The defaults and limits in these texts are typed by hand and nothing checks them against
// the code. Identify's --header text, for one, follows kHeaderOffsets and kHeaderBudget in
// Identify.cpp: 4 MiB / 64 offsets = 65536 bytes, hence "fewer past 64 KiB". Its chance formula
// gives 2^40 / 2^17 = 2^23, about 8 million matches, for a 16-bit checksum over 1 MiB. Inside a
// raw string, a closing parenthesis right before a double quote would end the text.
constexpr Help kHelp[] = {
    {"sum",
     R"(spanscan sum [OPTIONS] [FILE...]
  The sums of foldscan: additive, subtractive or XOR, at reading widths 1, 2 and 4 (little-endian), each
  with a BYTE, a WORD and a DWORD accumulator; a target is matched by every accumulator whose bits hold it.
  spanscan sum --as-dialog [-o OP] [-i TEXT] [-t TEXT] [-l] [-s] FILE START END
  exactly what foldscan's log shows for those field texts.
)",
     R"(
sum's own options:
  -o, --op OP         add, sub or xor (add)
  -i, --initial HEX   the accumulators' seed (0)
      --as-dialog     read FILE START END and every value as the dialog's fields do
  -l, --log-matches   --as-dialog: the box that logs matches
)",
     {},
     R"(
Examples:
  spanscan sum -o xor image.bin              the nine XOR sums of the file
  spanscan sum -t 24 -r 0:7 image.bin        every prefix of the first 8 bytes whose sum is 24
)"},
    {"crc16",
     R"(spanscan crc16 [OPTIONS] [FILE...]
  wordpoly's CRC-16: polynomial 1021 bit-reflected, register loaded from the initial value, no final XOR
  (FFFF: CRC-16/MCRF4XX).
  spanscan crc16 --as-dialog [-i TEXT] [-t TEXT] [-l] [-s] FILE START END
)",
     R"(
crc16's own options:
  -i, --initial HEX   the register's start (FFFF)
      --target-endian little|big|both  HEX as the register holds it, as stored big-endian, or either
      --as-dialog     read FILE START END and every value as the dialog's fields do
  -l, --log-matches   --as-dialog: the box that logs matches
)",
     {},
     R"(
Examples:
  spanscan crc16 -i 0 -r 100:+100 image.bin   the CRC of 256 bytes from offset 100
  spanscan crc16 -t 6F91 -s image.bin         every span whose CRC is 6F91
)"},
    {"crc32",
     R"(spanscan crc32 [OPTIONS] [FILE...]
  quadpoly's CRC-32 (CRC-32/ISO-HDLC, as zlib and cksum -a crc32b compute it).
  spanscan crc32 --as-dialog [-t TEXT] [-l] [-s] FILE START END
)",
     R"(
crc32's own options:
      --target-endian little|big|both  HEX as the CRC reads, as stored big-endian, or either
      --as-dialog     read FILE START END and every value as the dialog's fields do
  -l, --log-matches   --as-dialog: the box that logs matches
)",
     {},
     R"(
Examples:
  spanscan crc32 a.bin b.bin                 the CRC of each file
  spanscan crc32 -c CBF43926 image.bin       exit 0 only when that is the file's CRC
  spanscan crc32 -t CBF43926 -s image.bin    every span with that CRC
  spanscan crc32 --as-dialog image.bin 0 8   exactly what quadpoly shows
)"},
    {"crc",
     R"(spanscan crc --model MODEL [OPTIONS] [FILE...]
  Any CRC of the Rocksoft model, width 1 to 128: by name or alias, by parameters, from a file, or all of
  them; over bytes or over words of 16, 32 or 64 bits. Several models run over the CPUs; each line names
  its model.
)",
     R"(
crc's own options:
  -m, --model MODEL   a catalogue name or alias (case ignored), "width=W poly=P init=I refin=B refout=B
                      xorout=X" or delsum's "crc width=W poly=0xP ...", @FILE (such names or parameters
                      one a line, # lines skipped), or all; again for more
      --min-width W   leave out models narrower than W bits
      --list-models   the catalogue: each model in both forms, with its check value and aliases
      --word 8|16|32|64          read words of so many bits (8: bytes, the default)
      --in-endian little|big     the words' byte order (the file's order as the model reads it)
      --out-endian little|big    a stored value's byte order (little)
      --stored after[:little|big] | at:OFFSET[:little|big]
                      each span's target is the value stored right after it (read past the range's end
                      too), or at OFFSET; every span is searched
      --target-endian little|big|both
)",
     {},
     R"(
Examples:
  spanscan crc -m CRC-64/XZ image.bin
  spanscan crc -m "width=16 poly=1021 init=FFFF refin=false" image.bin
  spanscan crc -m CRC-32 --stored after firmware.bin   every span followed by its CRC-32
  spanscan crc -m all --min-width 24 --stored after:big firmware.bin
  spanscan crc -m CRC-16/ARC -s -t 1234 --group big.bin   2 billion chance matches as 65536 lines
)"},
    {"modsum",
     R"(spanscan modsum [OPTIONS] [FILE...]
  A modular sum: elements of 1 to 8 bytes added into one accumulator modulo 2^bits, a modulus, or in
  one's complement (RFC 1071). The range holds whole elements (--pad: zeros to the next).
)",
     R"(
modsum's own options (the sum's, or --model):
  -m, --model "modsum width=W module=M init=I negated=B"   delsum's form (or @FILE); again for more
      --accumulator 8|16|32|64   the sum's bits (16)
      --element 1|2|4|8          the elements' bytes (1)
      --endian little|big        the elements' byte order, and a stored value's (little)
      --modulus HEX              sum modulo HEX instead of 2^bits
      --ones-complement          end-around carry: FFFF where a remainder would be 0
      --negate                   the checksum that makes the block and it sum to zero
  -i, --initial HEX              the sum before the first element (0)
      --signed                   the elements are two's complement
      --stored after[:little|big] | at:OFFSET[:little|big]
      --target-endian little|big|both
)",
     {},
     R"(
Examples:
  spanscan modsum --accumulator 8 --negate a.bin       the byte that makes a.bin sum to 0
  spanscan modsum --element 2 --endian big --ones-complement --negate header.bin   an IPv4 checksum
)"},
    {"fletcher", R"(spanscan fletcher --model MODEL [OPTIONS] [FILE...]
  Fletcher's checksums and Adler-32: a sum of the words and a sum of those sums, modulo M, in one value.
  The range holds whole words (--pad: zeros to the next).
)",
     R"(
fletcher's own options:
  -m, --model MODEL   Fletcher-16, Fletcher-32, Fletcher-64 or Adler-32 (case ignored), "width=W
                      modulus=M init=A initb=B addout=X swap=B" or delsum's "fletcher width=W ...",
                      @FILE, or all; again for more
      --list-models   the catalogue, each in both forms with its check value
)",
     kWordOptions,
     R"(
Examples:
  spanscan fletcher -m Adler-32 data.bin
  spanscan fletcher -m Fletcher-16 --stored after record.bin   every span followed by its Fletcher-16
)"},
    {"polyhash", R"(spanscan polyhash --model MODEL [OPTIONS] [FILE...]
  Polynomial hashes over words: h = h * f + d mod 2^W (djb2, sdbm) and the FNV hashes, which mix each
  word in by XOR. Brute force over an FNV hash tries every span: about a nanosecond a span, so minutes
  for a MiB (standard error says how long first).
)",
     R"(
polyhash's own options:
  -m, --model MODEL   djb2, sdbm, FNV-1/32, FNV-1a/32, FNV-1/64 or FNV-1a/64 (case ignored), "width=W
                      factor=F init=I addout=X mix=multiply-add|multiply-xor|xor-multiply" or delsum's
                      "polyhash width=W factor=F ...", @FILE, or all; again for more
      --list-models   the named hashes, each in both forms with its check value
)",
     kWordOptions,
     R"(
Examples:
  spanscan polyhash -m djb2 -t 35CDBB82 -s strings.bin   every span whose djb2 hash is 35CDBB82
)"},
    {"reverse",
     R"(spanscan reverse [-f crc|modsum|fletcher|polyhash] [--width W]
                 FILE:HEX... | --stored end|at:OFFSET FILE...
  The parameters of an unknown checksum from files and their checksums: every parameter set that gives
  each sample's checksum, one a line, in the form crc --model, modsum, fletcher --model or
  polyhash --model takes back, a catalogue model's name after it where one fits. Standard error says
  what the samples leave open, and what one more sample would settle. Exit 0 when a set fits, 1 when
  none does. Fletcher's sums and polynomial hashes read a last partial word with zeros to its end,
  as --pad does: give --pad when the line runs again.
)",
     R"(
reverse's own options (it takes no other):
  -f, --family crc|modsum|fletcher|polyhash
                            the families tried (all unless given; again for more)
      --width W             the checksum's width, 1 to 128: a CRC's (1 to 128; unless given, every
                            width to 64 and those up to 16 bits past the widest value, only
                            polynomials with an x^0 term, as every real CRC has),
                            a modular sum's accumulator (8 to 64), a Fletcher sum's (even, 2 to
                            64), a polynomial hash's (8 to 64; unless given, from the widest
                            value's bits to the next whole byte)
      --stored end[:little|big] | at:OFFSET[:little|big]
                            each file's checksum is in its last bytes, or at OFFSET (the rest is
                            the message); without it each sample is FILE:HEX
      --threads N           the CRC widths and reflections, or polynomial hashes' forms and
                            words, tried at a time
)",
     {},
     R"(
Examples:
  spanscan reverse a.bin:CBF43926 b.bin:2F5A1C3D c.bin:0E8C1A27
  spanscan reverse -f fletcher a.bin:091E01DE b.bin:5A1C03E2 c.bin:7D2E1B04
  spanscan reverse --width 16 --stored end:big rec1.bin rec2.bin rec3.bin
)"},
    {"identify", R"(spanscan identify [OPTIONS] [FILE...]
  Which checksum a file carries, and over which span: every CRC of the catalogue, modular sums in their
  usual shapes, Fletcher's sums, Adler-32 and the polynomial hashes, each with its value stored right
  after a span, in the file's last bytes, at an offset of the file's head (32 bits and more), or inside
  the span (sums that cancel, as an IPv4 header's), in both byte orders. Each candidate's matches are
  counted against the spans random data would match by chance (about n^2 / 2^(W+1) for W bits over n
  bytes; a match over nearly the whole file is far rarer than one of a few bytes), and the candidates
  that beat chance the most are printed, each with the command that finds its spans again, its number
  of matches, the matches chance gives, a score (-log10 of the chance of so telling a result) and its
  longest spans. With several files, the candidates that stand out in the most files come first. Each
  file is held in memory whole (at most 4 GiB); the searches run over the CPUs. Exit 0 when the first
  candidate stands out in every file, 1 when none does.
)",
     R"(
identify's own options (it takes no other):
      --min-width W   leave out checksums narrower than W bits (16)
      --top N         print the N best candidates (10)
      --header N      try the values at the file's first N offsets as stored there (up to 4096; by
                      default 64, fewer past 64 KiB: each costs a search per model and byte order)
      --fnv           also the FNV hashes, whose search hashes every span (minutes for a MiB)
  -j, --json          JSON Lines: an object per file, per candidate and per error, and a summary
      --threads N     the searches run at a time (default: one per CPU)
)",
     "",
     R"(
Examples:
  spanscan identify image.png                 CRC-32 after each chunk, stored big-endian
  spanscan identify --min-width 32 --top 3 rec1.bin rec2.bin rec3.bin
)"},
};

}  // namespace

// Returns a view of one literal, valid for the whole run, so nothing is allocated. The three
// pieces are adjacent literals that the compiler joins: the raw ones keep their line breaks as
// typed, while the ordinary one between them needs its quotes escaped and its line break written
// out. The last raw piece opens with a line break, which leaves a blank line before the examples.
// The one-line summaries repeat in short what the usage texts in kHelp say, so a command whose
// scope changes needs both edited.
std::string_view OverviewHelp() {
  return R"(spanscan: the sums and CRCs of foldscan, wordpoly and quadpoly, any CRC model, modular sums,
Fletcher's sums and polynomial hashes, and every span of a file whose checksum is a given value.

Usage:
  spanscan COMMAND [OPTIONS] [FILE...]
  spanscan help COMMAND          a command's options and examples (or spanscan COMMAND --help)

Commands:
  sum       foldscan's nine sums (add, sub, xor; widths 1, 2, 4)
  crc16     wordpoly's CRC-16
  crc32     quadpoly's CRC-32
  crc       any CRC model of the catalogue, or given by its parameters
  modsum    a modular sum of elements
  fletcher  Fletcher's checksums and Adler-32
  polyhash  polynomial hashes: djb2, sdbm, FNV
  reverse   the parameters of an unknown checksum, from files and their checksums
  identify  which checksum a file carries, and over which span
)"
         "FILE... are files (\"-\" is standard input; none: standard input).\n"
         R"(
Examples:
  spanscan crc32 a.bin b.bin                 the CRC-32 of each file
  spanscan crc32 -t CBF43926 -s image.bin    every span with that CRC
  spanscan crc -m CRC-32C --stored after fw.bin
)";
}

// Builds the text anew on each call and returns it by value, as it is joined from several pieces,
// unlike the overview. The result is empty for a name that is not in the table, which lets the
// caller tell an unknown command from a help text.
std::optional<std::string> CommandHelp(std::string_view command) {
  // A linear search is enough for nine entries. The first equal name wins, so a second entry with
  // the same name would never be shown.
  for (const Help& help : kHelp) {
    if (help.command == command) {
      // reverse and identify take none of the common options.
      const std::string_view common = command == "reverse" || command == "identify" ? std::string_view() : kCommon;
      // The order is usage, common options, own options, shared options, exit status, examples; a
      // reader thus meets the options as one block. Empty pieces add nothing: for reverse, which
      // has neither common nor shared options, own's opening line break follows the usage directly
      // and still gives one blank line. No separators are added here, so the spacing rests on the
      // line breaks within the pieces. Each view is turned into a string first because
      // std::string's + did not take a string_view before C++26.
      return std::string("Usage:\n  ") + std::string(help.usage) + std::string(common) + std::string(help.own) +
             std::string(help.shared) + std::string(kExitStatus) + std::string(help.examples);
    }
  }
  // Also reached for an empty name and for one in another case, such as CRC32.
  return std::nullopt;
}
