// faxpage: inspect, convert, append to, delete from and verify fax page files.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "jobs_option.h"
#include "reporting.h"
#include "std_streams.h"

#ifndef FAXPAGE_VERSION
// A build that defines the macro itself must give it a quoted string, since Main passes it to
// printf for a %s.
#define FAXPAGE_VERSION "unknown"
#endif

namespace faxpage {
namespace {

// One row of the command table, holding what Main needs to find, parse, describe and run a
// command. A new command takes a row in Commands() and a Run function in commands.h; the lookup
// and the general help then pick it up. The strings point at literals, so rows never free them.
struct Command {
  const char* name;
  // The returned value becomes the exit status as it is. A command may instead throw UsageError or
  // FileError, which Main turns into status 2 or 1.
  int (*run)(const Args&);
  // Listing an option here does not describe it to the user: usage and help are separate text and
  // have to be changed by hand along with it.
  std::vector<OptionInfo> options;  // besides --help and --quiet, which every command takes
  // Printed behind "faxpage " in the general help, in the command's own help and under a usage
  // error. It therefore begins with the command's name and carries no newline at its end; nothing
  // checks that it agrees with name.
  const char* usage;
  // Printed as it stands after the usage line and a blank line, so it has to end with its own
  // newline. It is passed as an argument for %s, not as a format, which is why %d and %% in it
  // reach the user exactly as written.
  const char* help;
};

// The constants give an option one spelling and one form in every row that lists them; this one
// serves extract, thumbs, convert, text and recover. The fields are the long name with its dashes,
// the short letter, and whether a value follows.
const OptionInfo kOutput{"--output", 'o', true};
// Fields left out make a plain flag, without a short letter or a value. The two commands that take
// this one promise different things in their help: add says that a crash leaves FILE without the
// new pages, delete says that it is not safe against crashes.
const OptionInfo kInPlace{"--in-place"};
const OptionInfo kG3{"--g3"};
// Means two things, depending on the row: for create and add it chooses the coding of new pages
// and is the alternative to --g3, while for extract and convert, which do not take --g3, it asks
// for Group 3 pages to be re-encoded.
const OptionInfo kG4{"--g4"};
const OptionInfo kFine{"--fine"};
const OptionInfo kStandard{"--standard"};
const OptionInfo kDither{"--dither"};
const OptionInfo kNoScale{"--no-scale"};
const OptionInfo kOcr{"--ocr"};
// The 0 stands for no short letter; it has to be written out to reach the third field, which says
// that a value follows. --format and --report are declared the same way in their rows.
const OptionInfo kLang{"--lang", 0, true};
const OptionInfo kAutoRotate{"--auto-rotate"};

// Returns the table of commands, built on the first call. The rows copy kJobsOption, which is
// defined in another source file; a table at namespace scope could be built before that object is
// initialised, whereas the first call here comes from Main, once the program is running.
const std::vector<Command>& Commands() {
  // Rows give name, run, options, usage and help in the order of the struct's fields, and their
  // order is the one the general help lists. In the options the outer braces are the list and each
  // inner pair one option. Neighbouring string literals join into one, so a comma dropped between
  // usage and help would still compile, with both texts in usage and help left null.
  static const std::vector<Command> commands = {
      {"info",
       RunInfo,
       {{"--json"}},
       "info FILE... [--json]",
       "Lists the pages of each FILE: number, width x height, Group 3 or 4, resolution in\n"
       "dpi, standard or fine, then the page total. A FILE that cannot be read is reported\n"
       "and the others are still listed; the exit status is then 1.\n\n"
       "  --json    print one JSON object per FILE instead, one a line (JSON Lines):\n"
       "            {\"file\": ..., \"pages\": N, \"page\": [{\"number\": 1, \"width\": ...,\n"
       "             \"height\": ..., \"compression\": \"g3\"|\"g4\", \"xdpi\": 204, \"ydpi\": "
       "...}]}\n"
       "            The output is always valid JSON: a byte of the file name that is not\n"
       "            part of valid UTF-8 is written \\udcXX (XX its value), as Python's\n"
       "            surrogateescape reads file names.\n"},
      {"extract",
       RunExtract,
       {{"--strict"},
        {"--pdfa"},
        kOutput,
        {"--format", 0, true},
        kJobsOption,
        kG4,
        kOcr,
        kLang,
        kAutoRotate},
       "extract FILE PAGES -o OUT [--format pbm|pgm|ppm|pam|png|tif|pdf] [--strict] [--pdfa] "
       "[--g4] [-j N] [--ocr [--lang L] [--auto-rotate]]",
       "Writes pages of FILE as images. PAGES is a number, last, a range 2-4, a list 1,3\n"
       "(or 1,3-last) or all; pages are numbered from 1 and ranges run forwards. The format\n"
       "follows OUT's extension: .pbm, .pgm, .ppm, .pam, .png, .tif/.tiff or .pdf (several\n"
       "pages go into one multi-page TIFF or PDF, the pages' Group 4 data carried over\n"
       "unchanged, Group 3 too where its form allows, the rest re-encoded as Group 4).\n"
       "With a page number in OUT,\n"
       "written as printf writes numbers, every page goes to a file of its own: %d the\n"
       "number, %3d in 3 places, %03d in 3 digits with leading zeros (p-%03d.pbm gives\n"
       "p-001.pbm, p-002.pbm, ..., which sort in page order); %% is a percent sign. Any\n"
       "other % is a usage error.\n"
       "With -o - the images go to standard output: one PNG, one TIFF of every page, or\n"
       "the netpbm pages one after the other (a netpbm stream).\n"
       "A damaged page is written as far as it could be decoded, with a warning.\n\n"
       "  -o, --output OUT    the image to write; - for standard output\n"
       "  --format FORMAT     pbm, pgm, ppm, pam, png, tif or pdf, whatever OUT's name\n"
       "                      (needed with -o -)\n"
       "  --strict            a damaged page is an error: exit status 1, nothing written\n"
       "  --pdfa              write the PDF as PDF/A-1b, for archives: the same pages and\n"
       "                      data, with XMP metadata, a gray output intent and FILE's name\n"
       "                      as its title\n"
       "  --g4                TIFF and PDF: Group 3 pages re-encoded as Group 4 (smaller),\n"
       "                      their pixels checked unchanged; Group 4 pages as stored\n"
       "  --ocr               PDF: recognise the text of every page (as faxpage text does)\n"
       "                      and lay it invisibly over the image, where the image shows\n"
       "                      it, so that viewers find, select and copy it; the image data\n"
       "                      stay the same. A page that cannot be read is warned of and\n"
       "                      written as its image alone. A progress bar over the pages\n"
       "                      shows on a terminal\n"
       "  --lang L            with --ocr: tesseract's language, several joined by +\n"
       "                      (default eng); each needs its Debian package tesseract-ocr-L\n"
       "  --auto-rotate       with --ocr: find pages turned sideways or upside down\n"
       "                      (tesseract-ocr-osd) and show them upright (the PDF page's\n"
       "                      /Rotate); the image data stay as stored\n"
       "  -j, --jobs N        decode pages on N threads (default: every core)\n"},
      {"create",
       RunCreate,
       {kG3, kG4, kFine, kStandard, kDither, kNoScale, {"--force"}, kJobsOption},
       "create FILE IMAGE... [--g3|--g4] [--fine|--standard] [--dither] [--no-scale] [--force]",
       "Makes a new fax page file of the images, one page per image: every page of a\n"
       "multi-page TIFF, PDF or PostScript, every image of a netpbm stream. IMAGE is PBM,\n"
       "PGM, PPM or PAM (plain or raw), PNG, TIFF, PDF or PostScript, recognised by its\n"
       "content, or a fax page file: its pages are copied as they are stored (header fields,\n"
       "compressed data and thumbnail unchanged), and coded anew only when --g3 or --g4 asks\n"
       "for the other coding.\n\n"
       "Page size: an image that records a fax resolution keeps its pixels. One that records\n"
       "a scan resolution (100 dpi or more) is resampled to 204 dpi across and 196 (or 98)\n"
       "rows per inch, so that it keeps its size on paper. One without a resolution, or with\n"
       "a screen resolution (72, 96 dpi), keeps its pixels. Pages wider than 1728 pixels (a\n"
       "fax line) are then scaled down to 1728. PDF and PostScript pages are rendered at the\n"
       "fax resolution (PostScript by ghostscript, gs, in its SAFER mode).\n"
       "Grey and colour (and resampled pages) become black and white at 50 % grey.\n"
       "Pages are widened with white to a multiple of 16 pixels.\n\n"
       "  --g3 | --g4            Group 3 or Group 4 coding (default Group 4; pages of fax\n"
       "                         files keep theirs unless one is given)\n"
       "  --fine | --standard    196 or 98 rows per inch, unless the image records a fax\n"
       "                         resolution (default fine; 204 pixels per inch across)\n"
       "  --dither               error diffusion instead of the 50 % threshold\n"
       "  --no-scale             keep every image's pixels as they are\n"
       "  --force                replace FILE when it exists\n"
       "  -j, --jobs N           encode pages on N threads (default: every core); pages\n"
       "                         keep their order\n"},
      {"add",
       RunAdd,
       {kG3, kG4, kFine, kStandard, kDither, kNoScale, kInPlace, kJobsOption},
       "add FILE IMAGE... [--g3|--g4] [--fine|--standard] [--dither] [--no-scale] [--in-place]",
       "Appends the images to FILE as new pages (creates FILE when it does not exist).\n"
       "Options as for create. The edit is made on a copy beside FILE that replaces it only\n"
       "when every page has been written. Pages already there are never written over: a\n"
       "file whose last page's codes run past the end of its pages is refused.\n\n"
       "  --in-place   write into FILE itself instead of a copy: the new pages join FILE\n"
       "               all at once when the last is written, so that a crash or kill\n"
       "               leaves FILE with none of them\n"
       "  -j, --jobs N encode pages on N threads (default: every core)\n"},
      {"delete",
       RunDelete,
       {kInPlace},
       "delete FILE PAGES [--in-place]",
       "Removes pages from FILE. PAGES is a page list as for extract (2,4-6 or last); at\n"
       "least one page must stay. The edit is made on a copy beside FILE that replaces it\n"
       "only when it succeeded.\n\n"
       "  --in-place   compact FILE itself instead of a copy (not safe against crashes)\n"},
      {"thumbs",
       RunThumbs,
       {kOutput, kJobsOption},
       "thumbs FILE -o SHEET.png [-j N]",
       "Writes a contact sheet: every page in a cell of one size (a fine letter page\n"
       "reduced 16 times fills it), scaled down to fit with its true aspect ratio\n"
       "(standard pages at twice the height of their rows), its number under it.\n\n"
       "  -o, --output SHEET.png   the sheet to write; - for standard output\n"
       "  -j, --jobs N             decode pages on N threads (default: every core); the\n"
       "                           sheet is the same whatever N\n"},
      {"check",
       RunCheck,
       {kJobsOption, {"--json"}},
       "check FILE... [-j N] [--json]",
       "Decodes every page of every FILE and reports damaged pages, then what else is wrong\n"
       "with the chain of pages, one line each, and a summary line per FILE. Exit status 1\n"
       "when any page is damaged, anything else was found or a file cannot be read. A FILE\n"
       "that is no fax page file but in which recover finds pages (its first header is\n"
       "damaged) is reported with the recover command that gets them back. With several\n"
       "files a progress bar is shown on a terminal. With --quiet only errors are printed.\n\n"
       "  -j, --jobs N   decode pages on N threads (default: every core)\n"
       "  --json         print one JSON object per FILE instead, one a line (JSON Lines):\n"
       "                 {\"file\": ..., \"ok\": true|false, \"pages\": N, \"damaged\": N,\n"
       "                  \"problems\": [{\"page\": N|null, \"kind\": ..., \"rows\": {\"first\",\n"
       "                  \"count\"}, \"bytes\": {\"begin\", \"end\"}, \"message\": ...}]}\n"
       "                 (rows and bytes where known), or for a FILE that cannot be read\n"
       "                 {\"file\": ..., \"ok\": false, \"error\": ..., \"recoverablePages\": N}\n"
       "                 (recoverablePages when recover finds pages in it). Kinds: damaged,\n"
       "                 data-overrun, data-offset, thumbnail-offset, page-count,\n"
       "                 chain-break, cut-short, stray-header.\n"},
      {"convert",
       RunConvert,
       {kOutput,
        kJobsOption,
        {"--strict"},
        {"--pdfa"},
        {"--update"},
        kG4,
        kOcr,
        kLang,
        kAutoRotate},
       "convert FILE... -o TEMPLATE [-j N] [--strict] [--pdfa] [--update] [--g4] [--ocr [--lang "
       "L] [--auto-rotate]]",
       "Converts whole fax page files, each FILE to one output named by TEMPLATE: %f in it\n"
       "is the FILE's name without its folder and its .fax ending, %p the folder it was\n"
       "found in, relative to the folder given as FILE (empty for a FILE named itself or\n"
       "found right in that folder, and then a / behind %p goes too), %d (%3d, %03d) a page\n"
       "number, %% a percent sign. A folder given as FILE stands for every .fax file in it\n"
       "and its subfolders; folders of outputs are made as needed. The format follows\n"
       "TEMPLATE's extension: .pdf or .tif (all pages of a FILE in one output, their\n"
       "Group 4 data carried over unchanged), or .png or .pbm with %d (a file per page).\n"
       "Files and pages are converted on every core. Two FILEs that would be written to one\n"
       "output are refused before anything is written.\n"
       "A FILE that fails is reported with its cause and the others go on; every output is\n"
       "written whole or not at all. A progress bar over the pages shows on a terminal.\n"
       "Exit status 1 when any FILE failed (or, with --strict, had a damaged page).\n"
       "Examples: faxpage convert archive/ -o pdf/%f.pdf\n"
       "          faxpage convert archive/ -o pdf/%p/%f.pdf --update   (mirrors the tree)\n\n"
       "  -o, --output TEMPLATE   the outputs' names\n"
       "  -j, --jobs N            work on N threads (default: every core)\n"
       "  --strict                count a damaged page as a failure of its FILE: its\n"
       "                          output is not written\n"
       "  --pdfa                  write the PDFs as PDF/A-1b, for archives (as extract)\n"
       "  --g4                    TIFF and PDF: Group 3 pages re-encoded as Group 4\n"
       "                          (smaller), their pixels checked unchanged\n"
       "  --ocr                   PDF: each page's recognised text laid invisibly over its\n"
       "                          image (as extract --ocr); a page that cannot be read is\n"
       "                          warned of and written without text\n"
       "  --lang L                with --ocr: tesseract's language (default eng; as text)\n"
       "  --auto-rotate           with --ocr: pages found turned are shown upright\n"
       "  --update                leave a FILE whose output exists and is no older than\n"
       "                          the FILE (as make and cp -u judge it); with %d, when the\n"
       "                          file of every page exists and is no older. A summary\n"
       "                          line counts the FILEs converted, up to date and failed\n"},
      {"text",
       RunText,
       {kOutput, kJobsOption, {"--json"}, kLang, kAutoRotate},
       "text FILE [PAGES] [-o OUT] [--json] [-j N] [--lang L] [--auto-rotate]",
       "Prints the text of the pages of FILE (PAGES as for extract; default all),\n"
       "recognised by tesseract in reading order, pages parted by a form feed. Pages of\n"
       "204 x 98 dpi are read at square pixels, from a copy with every row doubled; the\n"
       "file is only read. A page that cannot be read is warned of and gives no text.\n"
       "A progress bar over the pages shows on a terminal.\n\n"
       "  -o, --output OUT   write the text to OUT instead of standard output\n"
       "  --json             print one JSON object instead: {\"file\": ..., \"pages\":\n"
       "                     [{\"number\", \"width\", \"height\", \"xdpi\", \"ydpi\", \"read\",\n"
       "                     \"rotate\", \"text\", \"words\": [{\"text\", \"box\": [left, top,\n"
       "                     width, height], \"confidence\", \"line\"}]}]}, boxes in the\n"
       "                     page's pixels, confidence 0 to 100, line counted from 0\n"
       "  -j, --jobs N       read pages on N threads (default: every core)\n"
       "  --lang L           tesseract's language, several joined by + (default eng);\n"
       "                     each needs its Debian package tesseract-ocr-L\n"
       "  --auto-rotate      find pages turned sideways or upside down (Debian package\n"
       "                     tesseract-ocr-osd) and read them upright; \"rotate\" is the\n"
       "                     clockwise turn in degrees that shows the page upright\n"},
      {"recover",
       RunRecover,
       {kOutput, {"--report", 0, true}, {"--force"}},
       "recover BROKEN -o FIXED [--report FILE.json] [--force]",
       "Writes every page that can be found in the damaged fax page file BROKEN to the new\n"
       "file FIXED; BROKEN is only read. The chain of pages is followed as far as it holds;\n"
       "where it breaks, BROKEN is searched forward for the next page header (a signature,\n"
       "sizes that fit the file, first rows that decode), so that pages behind a broken\n"
       "header or behind inserted bytes come back. Bytes between the pages found are tried\n"
       "as the data of a page whose header was destroyed, at the width and resolution of\n"
       "its neighbours or at a fax width (1728, 2048, 2432); a page cut short keeps the\n"
       "rows that decode, the rest white. Pages found whole keep their compressed data\n"
       "byte for byte; a page with a missing or damaged thumbnail gets a new one; repaired\n"
       "pages are coded anew. FIXED is written whole or not at all, and an existing FIXED\n"
       "is replaced only with --force.\n"
       "A summary goes to standard error: every page with the bytes it came from, every\n"
       "stretch of bytes lost or skipped, and the totals.\n"
       "Exit status 0 when every page found was recovered whole, 1 when a page or rows of\n"
       "one were lost (or no page could be recovered: FIXED is then not written), 2 for\n"
       "usage errors.\n\n"
       "  -o, --output FIXED     the new file; - for standard output\n"
       "  --force                replace FIXED when it exists\n"
       "  --report FILE.json     the same summary as one JSON object: {\"file\", \"output\",\n"
       "                         \"size\", \"found\", \"recovered\", \"lost\", \"complete\",\n"
       "                         \"searchCut\" (false signatures used up the search),\n"
       "                         \"pages\": [{\"number\", \"begin\", \"end\", \"status\", ...}],\n"
       "                         \"lostBytes\": [{\"begin\", \"end\", \"page\", \"reason\"}]}\n"},
  };
  // The table lives until the program ends and is not changed after it is built, so the pointers
  // FindCommand takes into it stay valid.
  return commands;
}

// The caller picks the stream: standard output when help was asked for, standard error when the
// command is missing, so that the text does not end up in a pipe that expects a command's output.
void PrintToolHelp(std::FILE* stream) {
  // This text and the one after the list are themselves format strings, unlike the help texts in
  // the table: a percent sign added to either has to be doubled.
  std::fprintf(stream,
               "usage: faxpage [-q] COMMAND [ARGS...]\n"
               "       faxpage --help | --version | COMMAND --help\n\n"
               "Inspects, converts, appends to, deletes from and checks fax page files.\n\n"
               "commands:\n");
  // Taken from the table, so the list cannot fall behind the commands that exist; the first line
  // reads "faxpage info FILE... [--json]".
  for (const Command& command : Commands()) std::fprintf(stream, "  faxpage %s\n", command.usage);
  // The exit statuses described here are plain text that repeats kExitOk, kExitFailure and
  // kExitUsage; a change to those constants has to be made here too.
  std::fprintf(stream,
               "\nOptions may come anywhere after the command, as -oFILE, -o FILE, --output=FILE\n"
               "or --output FILE (a long name may be shortened while it stays unambiguous);\n"
               "-- ends the options, so that later words starting with - are names.\n"
               "- stands for standard input or output: a FILE or IMAGE read, an OUT written.\n"
               "create - writes the new file to standard output; add - and delete - read the\n"
               "file from standard input and write the changed file to standard output.\n"
               "Every command takes:\n"
               "  -h, --help    describe the command\n"
               "  -q, --quiet   print errors only: no warnings, progress or check report\n"
               "\nExit status: 0 success; 1 a request the files cannot satisfy (a file that\n"
               "cannot be read or written, a page beyond the last, damage that check or --strict\n"
               "reports: the cause is printed and no file is left changed); 2 a malformed\n"
               "command line (an unknown command or option, a missing argument, a page list\n"
               "that does not parse, a page 0, a range that runs backwards).\n");
}

// Looks for an exact match, so "inf" does not find info, although long option names may be
// shortened. Returns null for an unknown name, which the caller has to test before use.
const Command* FindCommand(const std::string& name) {
  for (const Command& command : Commands()) {
    // With a std::string on one side this compares the characters; two plain char pointers would
    // compare addresses.
    if (name == command.name) return &command;
  }
  return nullptr;
}

// Takes the words behind the program's name and returns the exit status rather than exiting, so
// that main can still finish standard output afterwards. Mistakes in usage and failures on files
// are reported here; any other exception passes through to main.
int Main(const std::vector<std::string>& words) {
  // Options in front of the command: the global ones only.
  std::vector<std::string> leading;
  // Counts the quiet options in front of the command. Any other option there, say --json, stops
  // the count and is then looked up as a command, which ends in the unknown command message and
  // status 2.
  std::size_t at = 0;
  // The bound is tested first, so that words[at] is not read past the end when the line is empty
  // or holds nothing but quiet options.
  while (at < words.size() && (words[at] == "-q" || words[at] == "--quiet")) {
    leading.push_back(words[at++]);
  }
  // Reached by a bare "faxpage" and by "faxpage -q" alike: no command was named, which counts as a
  // usage mistake although the help is printed. Past this point words[at] exists.
  if (at == words.size()) {
    PrintToolHelp(stderr);
    return kExitUsage;
  }
  // Moves the quiet options behind the command and starts again, so that ParseArgs handles them
  // like options written there: "-q info a.fax" becomes "info -q a.fax".
  if (at > 0) {
    std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(at), words.end());
    // There is a word to insert behind, since at is below the size. The options go directly after
    // the command and not at the end, where a -- in the user's words would turn them into names.
    rest.insert(rest.begin() + 1, leading.begin(), leading.end());
    // This recurses once at most: the first word of rest is the one that stopped the loop, so it
    // is not a quiet option and at stays 0 in the inner call.
    return Main(rest);
  }
  // Looks at the first word alone. "faxpage help info" therefore prints the general help, "faxpage
  // info --help" goes on to the command's own, and a command named help could not be reached.
  if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    PrintToolHelp(stdout);
    return kExitOk;
  }
  if (words[0] == "--version") {
    std::printf("faxpage %s\n", FAXPAGE_VERSION);
    return kExitOk;
  }
  const Command* command = FindCommand(words[0]);
  // Handled before the try block because its handlers print a command's name and usage line, and
  // here there is no command to take them from.
  if (command == nullptr) {
    std::fprintf(stderr, "faxpage: unknown command \"%s\" (see faxpage --help)\n",
                 words[0].c_str());
    return kExitUsage;
  }
  try {
    // The command's own word is dropped and the rest is parsed against that command's options, so
    // an option of another command is not in the list. Parsing is inside the try block so that a
    // UsageError from it is shown with the usage line.
    const Args args = ParseArgs({words.begin() + 1, words.end()}, command->options);
    // Tested before the command runs, so that "faxpage extract --help" works without the FILE and
    // PAGES that extract needs.
    if (args.Has("--help")) {
      std::printf("usage: faxpage %s\n\n%s", command->usage, command->help);
      return kExitOk;
    }
    // Set before the command starts, so that it holds for everything the command reports.
    SetQuiet(args.Has("--quiet"));
    return command->run(args);
  } catch (const UsageError& error) {
    // The message may quote the user's own words, as the one for -j does; as an argument for %s, a
    // percent sign in it is printed and not interpreted.
    std::fprintf(stderr, "faxpage %s: %s\nusage: faxpage %s\n", command->name, error.what(),
                 command->usage);
    return kExitUsage;
  } catch (const FileError& error) {
    // No usage line here: the command line was well formed and the fault lies with a file.
    ReportError(error);
    return kExitFailure;
  }
}

}  // namespace
}  // namespace faxpage

namespace {

// Gives each of the standard descriptors that is closed (a program started with >&-) a
// descriptor of /dev/null open the wrong way round, so that the first file a command creates
// cannot take its number and receive a report or an image meant for the terminal: using it
// fails (EBADF) and is reported like any other failed read or write.
void OccupyClosedStandardDescriptors() {
  // The ascending order matters. With 0 and 1 both closed, 0 is filled first and the next open
  // gets 1; starting from the top, the open meant for 1 would return 0.
  for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    // A descriptor that fcntl can query is open and is left alone, whatever it refers to; EBADF is
    // the error that means it is closed.
    if (::fcntl(standard, F_GETFD) != -1 || errno != EBADF) continue;
    // Standard input gets a descriptor that can only be written, the other two get ones that can
    // only be read, so the use each is meant for fails.
    const int wrongWay = ::open("/dev/null", standard == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    // Ends without a message, since standard error may be the very descriptor that is missing.
    // Nothing has been opened for a command or buffered yet, so skipping the normal exit work
    // loses nothing.
    if (wrongWay < 0) std::_Exit(faxpage::kExitFailure);
    // open() returns the lowest free number, the closed one, since the lower ones are taken.
    if (wrongWay != standard) {
      ::dup2(wrongWay, standard);
      ::close(wrongWay);
    }
  }
}

}  // namespace

// Sets up the process, runs Main and then flushes the output. The descriptors have to be filled
// before anything opens a file, because the first file opened would otherwise take the free
// number.
int main(int argc, char** argv) {
  OccupyClosedStandardDescriptors();
  // A reader that goes away (faxpage ... -o - | head) makes writes fail with EPIPE, which is
  // reported, instead of killing the process before it has removed its temporary files.
  std::signal(SIGPIPE, SIG_IGN);
  // Starts as a failure, so the handlers below have only to print: a status of success can come
  // from nowhere but Main's return.
  int status = faxpage::kExitFailure;
  // Catching here also makes sure that the stack is unwound and destructors run; for an exception
  // nobody catches, C++ leaves that to the implementation. bad_alloc comes first because it
  // derives from std::exception, whose handler would otherwise take it and print the library's
  // wording.
  try {
    status = faxpage::Main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "faxpage: not enough memory\n");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "faxpage: %s\n", error.what());
  }
  // A report (info, check, JSON, help) that did not reach standard output is a failure like
  // any other write that fails.
  try {
    // Runs after every outcome, including usage errors and caught exceptions, since output may
    // have been written before the failure.
    faxpage::FinishStdout();
  } catch (const faxpage::FileError& error) {
    faxpage::ReportError(error);
    // Replaces success alone: a usage error that already set status 2 keeps it even when standard
    // output fails as well.
    if (status == faxpage::kExitOk) status = faxpage::kExitFailure;
  }
  return status;
}
