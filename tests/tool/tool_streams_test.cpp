// "-" for standard input and output, run as a process with real pipes: fax files read from a
// pipe (which cannot seek) give what the file gives, images written to standard output are
// the bytes the same command writes into a file, and nothing is written or left behind when
// a command fails.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/bit_page.h"
#include "support/fax_file_builder.h"
#include "support/libtiff_peer.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

PageRecipe DiagonalPage(int width, int height, bool fine) {
  BitPage page = BitPage::White(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = y % 7; x < width; x += 7) page.Set(x, y);
  return LibtiffPageRecipe(page, TiffCoding::kGroup4, fine);
}

std::string Text(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

class ToolStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(tmp());
    WriteBytes(dir.File("two.fax"),
               BuildFaxFile({DiagonalPage(64, 40, true), DiagonalPage(96, 30, false)}));
    fax = Text(ReadBytes(dir.File("two.fax")));
  }
  void TearDown() override {
    // Temporary copies of the streams are gone again.
    EXPECT_EQ(FolderEntries(tmp()), std::vector<std::string>{});
  }
  std::string tmp() const { return dir.File("tmp"); }
  std::vector<std::pair<std::string, std::string>> Env() const { return {{"TMPDIR", tmp()}}; }
  ToolRun Run(const std::vector<std::string>& args) {
    return RunTool(args, dir.path().string(), Env());
  }
  ToolRun Pipe(const std::vector<std::string>& args, const std::string& input) {
    return RunToolWithInput(args, dir.path().string(), input, Env());
  }
  std::string File(const std::string& name) const { return Text(ReadBytes(dir.File(name))); }

  TempDir dir;
  std::string fax;
};

TEST_F(ToolStreams, FaxFilesFromAPipe) {
  const ToolRun info = Pipe({"info", "-"}, fax);
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out,
            "page 1: 64 x 40, Group 4, 204 x 196 dpi, fine\n"
            "page 2: 96 x 30, Group 4, 204 x 98 dpi, standard\n"
            "(standard input): 2 pages\n");
  const ToolRun json = Pipe({"info", "--json", "-"}, fax);
  EXPECT_EQ(json.out.rfind("{\"file\": \"(standard input)\", \"pages\": 2, ", 0), 0u) << json.out;

  const ToolRun check = Pipe({"check", "-"}, fax);
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "(standard input): 2 pages, no damage\n");

  ASSERT_EQ(Run({"extract", "two.fax", "2", "-o", "file.pbm"}).status, 0);
  const ToolRun extract = Pipe({"extract", "-", "2", "-o", "pipe.pbm"}, fax);
  EXPECT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(File("pipe.pbm"), File("file.pbm"));

  ASSERT_EQ(Run({"thumbs", "two.fax", "-o", "file.png"}).status, 0);
  const ToolRun thumbs = Pipe({"thumbs", "-", "-o", "pipe.png"}, fax);
  EXPECT_EQ(thumbs.status, 0) << thumbs.err;
  EXPECT_EQ(File("pipe.png"), File("file.png"));
}

TEST_F(ToolStreams, ImagesToStandardOutputAreTheBytesOfTheFile) {
  struct Case {
    const char* pages;
    const char* file;
    const char* format;
  };
  for (const Case& c : {Case{"1", "one.pbm", "pbm"}, Case{"2", "two.png", "png"},
                        Case{"all", "all.tif", "tif"}, Case{"2", "two.tif", "TIFF"}}) {
    ASSERT_EQ(Run({"extract", "two.fax", c.pages, "-o", c.file}).status, 0) << c.file;
    const ToolRun out = Run({"extract", "two.fax", c.pages, "-o", "-", "--format", c.format});
    EXPECT_EQ(out.status, 0) << c.format << ": " << out.err;
    EXPECT_EQ(out.out, File(c.file)) << c.format;
  }
  // Several PBM pages go out one after the other, a netpbm stream.
  ASSERT_EQ(Run({"extract", "two.fax", "all", "-o", "p%d.pbm"}).status, 0);
  const ToolRun stream = Run({"extract", "two.fax", "all", "-o-", "--format=pbm"});
  EXPECT_EQ(stream.status, 0) << stream.err;
  EXPECT_EQ(stream.out, File("p1.pbm") + File("p2.pbm"));
  // From a pipe to a pipe.
  const ToolRun through = Pipe({"extract", "-", "1-2", "-o", "-", "--format", "pbm"}, fax);
  EXPECT_EQ(through.out, stream.out);
  // The contact sheet too.
  ASSERT_EQ(Run({"thumbs", "two.fax", "-o", "sheet.png"}).status, 0);
  EXPECT_EQ(Run({"thumbs", "two.fax", "-o", "-"}).out, File("sheet.png"));
}

TEST_F(ToolStreams, EditsFromAndToStandardStreams) {
  const std::string pbm = "P1\n16 3\n1010101010101010\n0000000011111111\n1111000011110000\n";
  WriteBytes(dir.File("image.pbm"), Bytes(pbm.begin(), pbm.end()));
  struct Case {
    std::vector<std::string> streamed;  // the command with standard streams
    std::string input;                  // what it reads from standard input
    std::vector<std::string> onFile;    // the same command on files, into result.fax
    bool fromCopy;                      // whether onFile works on a copy of two.fax
  };
  for (const Case& c : std::vector<Case>{
           {{"create", "-", "image.pbm"}, "", {"create", "result.fax", "image.pbm"}, false},
           {{"create", "--g3", "-", "image.pbm", "image.pbm"},
            "",
            {"create", "--g3", "result.fax", "image.pbm", "image.pbm"},
            false},
           {{"add", "-", "image.pbm"}, fax, {"add", "result.fax", "image.pbm"}, true},
           {{"delete", "-", "1"}, fax, {"delete", "result.fax", "1"}, true},
       }) {
    std::filesystem::remove(dir.File("result.fax"));
    if (c.fromCopy) std::filesystem::copy_file(dir.File("two.fax"), dir.File("result.fax"));
    ASSERT_EQ(Run(c.onFile).status, 0) << c.onFile[0];
    const ToolRun streamed = Pipe(c.streamed, c.input);
    EXPECT_EQ(streamed.status, 0) << c.streamed[0] << ": " << streamed.err;
    EXPECT_EQ(streamed.out, File("result.fax")) << c.streamed[0];
  }
  // An image from standard input; a netpbm stream of two images gives two pages.
  ASSERT_EQ(Run({"create", "files.fax", "image.pbm", "image.pbm"}).status, 0);
  const ToolRun image = Pipe({"create", "piped.fax", "-"}, pbm + pbm);
  EXPECT_EQ(image.status, 0) << image.err;
  EXPECT_EQ(File("piped.fax"), File("files.fax"));
  // Standard input is read once: the fax file or an image, not both.
  const ToolRun twice = Pipe({"add", "-", "-"}, fax);
  EXPECT_EQ(twice.status, 2);
  EXPECT_NE(twice.err.find("standard input (-) can be read only once"), std::string::npos);
  // Nothing goes out when an edit fails.
  const ToolRun failed = Pipe({"delete", "-", "1-2"}, fax);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err,
            "faxpage: (standard input): these are all the pages; the file would be left without "
            "pages\n");
}

// Runs command with bash in folder, with faxpage standing for the built tool and pipefail set;
// its exit status.
int Shell(const std::string& folder, const std::string& command) {
  const std::string script = folder + "/pipeline.sh";
  const std::string text = "set -o pipefail\ncd '" + folder + "'\nfaxpage() { '" +
                           FAXPAGE_TOOL_PATH + "' \"$@\"; }\n" + command + "\n";
  WriteBytes(script, Bytes(text.begin(), text.end()));
  const int status = std::system(("bash '" + script + "'").c_str());
  std::filesystem::remove(script);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ToolStreams, PipelinesWithNetpbm) {
  // netpbm makes the images, faxpage turns them into a fax file and back, all through pipes;
  // netpbm's own comparison finds the pixels unchanged.
  const std::string folder = dir.path().string();
  ASSERT_EQ(Shell(folder, "pbmmake -gray 64 40 > grey.pbm && pbmmake -black 32 8 > black.pbm"), 0);
  ASSERT_EQ(Shell(folder,
                  "cat grey.pbm black.pbm | faxpage create - - | faxpage extract - all -o - "
                  "--format pbm > back.pbm"),
            0);
  EXPECT_EQ(Shell(folder, "test \"$(pnmfile --allimages back.pbm | wc -l)\" = 2"), 0);
  // Pages are widened to a multiple of 16 pixels: cut back to 64 x 40, the first is the same.
  EXPECT_EQ(Shell(folder,
                  "pamsplit back.pbm page-%d.pbm && pamcut -width 64 -height 40 page-0.pbm | "
                  "pamsumm -sum -brief > a.txt && pamsumm -sum -brief grey.pbm > b.txt && "
                  "cmp a.txt b.txt && pamcut -width 32 page-1.pbm | pamsumm -sum -brief | "
                  "grep -qx 0"),
            0);
  // The pages of the fax file from a pipe, listed with the stream's name.
  EXPECT_EQ(Shell(folder,
                  "faxpage create - grey.pbm | faxpage info - | grep -qx "
                  "'(standard input): 1 page'"),
            0);
}

// A pipe named by a path, as /dev/stdin is under a pipeline, is read as "-" is: fax files and
// images alike, under the name given.
TEST_F(ToolStreams, PipesNamedByAPath) {
  const ToolRun info = Pipe({"info", "/dev/stdin"}, fax);
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out,
            "page 1: 64 x 40, Group 4, 204 x 196 dpi, fine\n"
            "page 2: 96 x 30, Group 4, 204 x 98 dpi, standard\n"
            "/dev/stdin: 2 pages\n");
  const std::string pbm = "P1\n16 2\n1010101010101010\n0000000011111111\n";
  const ToolRun create = Pipe({"create", "new.fax", "/dev/stdin"}, pbm);
  EXPECT_EQ(create.status, 0) << create.err;
  WriteBytes(dir.File("image.pbm"), Bytes(pbm.begin(), pbm.end()));
  ASSERT_EQ(Run({"create", "file.fax", "image.pbm"}).status, 0);
  EXPECT_EQ(File("new.fax"), File("file.fax"));
  const ToolRun bad = Pipe({"info", "/dev/stdin"}, "not a fax file");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "faxpage: /dev/stdin: not a fax page file\n");
  // A process substitution is such a pipe too.
  EXPECT_EQ(Shell(dir.path().string(),
                  "faxpage info <(cat two.fax) | grep -q '^/dev/fd/[0-9]*: 2 pages$'"),
            0);
}

// add and delete rewrite their file, which a pipe cannot be: named by a path (/dev/stdin in a
// pipeline, a named pipe, <(...)), it is refused with exit status 1 and a message that names it
// and points to the filter form with -. Nothing is read from the pipe, so a named pipe nobody
// writes to does not keep the tool waiting.
TEST_F(ToolStreams, EditsOfAPipeNamedByAPathAreRefused) {
  const std::string pbm = "P1\n16 2\n1010101010101010\n0000000011111111\n";
  WriteBytes(dir.File("image.pbm"), Bytes(pbm.begin(), pbm.end()));
  ASSERT_EQ(::mkfifo(dir.File("named.pipe").c_str(), 0600), 0);
  const std::string add =
      "is a pipe, not a regular file: add rewrites the file it changes, so it needs a regular "
      "file (faxpage add - IMAGE... reads the fax file from standard input and writes the "
      "changed file to standard output)\n";
  const std::string remove =
      "is a pipe, not a regular file: delete rewrites the file it changes, so it needs a regular "
      "file (faxpage delete - PAGES reads the fax file from standard input and writes the "
      "changed file to standard output)\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {{"add", "/dev/stdin", "image.pbm"}, "faxpage: /dev/stdin: " + add},
           {{"add", "/dev/stdin", "image.pbm", "--in-place"}, "faxpage: /dev/stdin: " + add},
           {{"delete", "/dev/stdin", "1"}, "faxpage: /dev/stdin: " + remove},
           {{"add", "named.pipe", "image.pbm"}, "faxpage: named.pipe: " + add},
           {{"delete", "named.pipe", "1", "--in-place"}, "faxpage: named.pipe: " + remove},
       }) {
    const ToolRun run = Pipe(c.args, fax);
    EXPECT_EQ(run.status, 1) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(Shell(dir.path().string(),
                  "out=$(faxpage delete <(cat two.fax) 1 2>&1); status=$?; [[ $status = 1 && "
                  "$out == 'faxpage: /dev/fd/'*': is a pipe, not a regular file: delete "
                  "rewrites'* ]]"),
            0);
  // The filter form the message names does the job.
  const ToolRun filtered = Pipe({"delete", "-", "1"}, fax);
  EXPECT_EQ(filtered.status, 0) << filtered.err;
  std::filesystem::remove(dir.File("named.pipe"));
}

TEST_F(ToolStreams, FormatChoosesWhateverTheName) {
  const ToolRun run = Run({"extract", "two.fax", "1", "-o", "page.dat", "--format", "png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(File("page.dat").substr(1, 3), "PNG");
}

TEST_F(ToolStreams, MistakesAndFailuresWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {{"extract", "two.fax", "1", "-o", "-"}, 2, "standard output (-o -) needs --format"},
           {{"extract", "two.fax", "1", "-o", "-", "--format", "jpg"}, 2, "unknown format jpg"},
           {{"extract", "two.fax", "1", "-o", "p.jpg"}, 2, "or give --format"},
           {{"extract", "two.fax", "all", "-o", "-", "--format", "png"}, 2, "several pages"},
           {{"check", "-", "-"}, 2, "standard input (-) can be read only once"},
           {{"extract", "two.fax", "7", "-o", "-", "--format", "pbm"},
            1,
            "faxpage: two.fax: page 7 does not exist"},
       }) {
    const ToolRun run = Pipe(c.args, fax);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << c.message;
  }
  const ToolRun text = Pipe({"info", "-"}, "not a fax\n");
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err, "faxpage: (standard input): not a fax page file\n");
  const ToolRun empty = Pipe({"extract", "-", "1", "-o", "-", "--format", "pbm"}, "");
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err, "faxpage: (standard input): not a fax page file\n");
}

}  // namespace
}  // namespace faxtest
