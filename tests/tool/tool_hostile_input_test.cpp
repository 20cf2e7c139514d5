// faxpage create run as a process on documents written to attack it: PostScript that reaches
// for the files of the caller's temporary folder, fills the disk or the memory, and PDFs
// whose drawing makes poppler allocate without end or whose parsing holds hundreds of
// megabytes. Each fails at once, naming the file, or
// renders nothing of what it reached for; the caller's temporary folder stays as it was, and
// the renderers stay within their memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "faxpage-io/read_image.h"
#include "support/fax_file_builder.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

bool HaveGhostscript() {
  return std::system("command -v gs >/dev/null 2>&1") == 0;
}

// A PDF of one letter page drawn by content, stored as it is or, with filter, as that filter
// codes it, with its cross-reference table.
std::string OnePagePdf(const std::string& content, const std::string& filter = "") {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + filter + " >>\nstream\n" + content +
          "\nendstream"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t table = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
  return pdf;
}

// A content stream that draws one string of megabytes letters, deflated (a thousandth of its
// size): a reader that parses the stream holds the string whole.
std::string DeflatedLongString(std::size_t megabytes) {
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, 1), Z_OK);
  std::string out;
  char buffer[1 << 16];
  // Feeds input to the stream and keeps what comes out, finishing the stream with flush.
  const auto feed = [&](const std::string& input, int flush) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  };
  feed("(", Z_NO_FLUSH);
  const std::string letters(std::size_t{1} << 20, 'a');
  for (std::size_t i = 0; i < megabytes; ++i) feed(letters, Z_NO_FLUSH);
  feed(") Tj", Z_FINISH);
  deflateEnd(&stream);
  return out;
}

// The largest resident set, in bytes, of the processes this one has waited for, counting the
// children they waited for themselves (the tool's renderers).
std::uint64_t LargestChildMemory() {
  rusage used{};
  getrusage(RUSAGE_CHILDREN, &used);
  return static_cast<std::uint64_t>(used.ru_maxrss) * 1024;
}

class ToolHostileInput : public ::testing::Test {
 protected:
  ToolHostileInput() {
    std::filesystem::create_directory(temp);
    WriteText(temp + "/secret", "SECRETDATA");
    WriteText(temp + "/victim", "keep");
  }
  static void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, Bytes(text.begin(), text.end()));
  }
  // faxpage create out.fax document, with the test's temporary folder as the caller's.
  ToolRun Create(const std::string& document, const std::string& text) {
    WriteText(dir.File(document), text);
    std::filesystem::remove(dir.File("out.fax"));
    return RunTool({"create", "out.fax", document}, dir.path().string(), {{"TMPDIR", temp}});
  }
  // The black pixels of the first page of out.fax.
  std::size_t BlackPixels() {
    if (RunTool({"extract", "out.fax", "1", "-o", "page.pbm"}, dir.path().string()).status != 0) {
      return ~std::size_t{0};
    }
    std::vector<faxpage::io::GrayImage> pages;
    std::string error;
    if (!faxpage::io::ReadImageFile(dir.File("page.pbm"), &pages, &error)) return ~std::size_t{0};
    std::size_t black = 0;
    for (const std::uint8_t pixel : pages[0].pixels) black += pixel == 0;
    return black;
  }
  // The caller's temporary folder holds what the test put there, unchanged, and nothing else.
  void ExpectCallersFolderAsItWas(const std::string& document) {
    EXPECT_EQ(FolderEntries(temp), (std::vector<std::string>{"secret", "victim"})) << document;
    const Bytes victim = ReadBytes(temp + "/victim");
    EXPECT_EQ(std::string(victim.begin(), victim.end()), "keep") << document;
  }

  TempDir dir;
  const std::string temp = dir.File("tmp");
};

struct Case {
  const char* document;
  std::string text;
  const char* message;  // what the tool says, "" when the page is made (and must be blank)
};

// ghostscript may open the files of its temporary folder even in its SAFER mode: the folder
// it is given is one of its own, empty, and gone afterwards, so that a document sees no file
// of the caller's, writes none and deletes none, by any name.
TEST_F(ToolHostileInput, PostScriptReachesNoFileOfTheCallersTemporaryFolder) {
  if (!HaveGhostscript()) GTEST_SKIP() << "ghostscript is not installed";
  const std::string show = "/Courier findfont 40 scalefont setfont 72 600 moveto ";
  const std::string concat =
      "/concat { exch dup length 2 index length add string dup dup 4 2 roll copy length "
      "4 -1 roll putinterval } bind def\n";
  const char* denied = "ghostscript could not render the PostScript: Error: /invalidfileaccess";
  for (const Case& c : {
           Case{"reads.ps",
                "%!PS\n" + show + "(" + temp + "/secret) (r) file 20 string readstring pop show " +
                    "showpage\n",
                denied},
           // The document learns its own folder's name from a temporary file of its own.
           Case{"climbs.ps",
                "%!PS\n" + concat + show +
                    "(x) (w) .tempfile closefile (/../../secret) concat (r) file 20 string "
                    "readstring pop show showpage\n",
                denied},
           Case{"lists.ps",
                "%!PS\n" + show + "(" + temp + "/*) { show } 100 string filenameforall showpage\n",
                ""},
           Case{"writes.ps", "%!PS\n(" + temp + "/made) (w) file closefile showpage\n", denied},
           Case{"deletes.ps", "%!PS\n(" + temp + "/victim) deletefile showpage\n",
                "ghostscript could not render the PostScript: Error: /ioerror in --deletefile--"},
           Case{"renames.ps", "%!PS\n(" + temp + "/victim) (" + temp + "/moved) renamefile\n",
                "ghostscript could not render the PostScript: Error: /ioerror in --renamefile--"},
           // Its own temporary files it may have, while it runs.
           Case{"own.ps",
                "%!PS\n(x) (w) .tempfile dup (kept) writestring closefile (r) file 4 string "
                "readstring pop (kept) eq { showpage } { undefined-temporary-file } ifelse\n",
                ""},
       }) {
    const ToolRun run = Create(c.document, c.text);
    if (c.message[0] == 0) {
      EXPECT_EQ(run.status, 0) << c.document << ": " << run.err;
      EXPECT_EQ(BlackPixels(), 0u) << c.document;
    } else {
      EXPECT_EQ(run.status, 1) << c.document;
      EXPECT_EQ(run.err.rfind(std::string("faxpage: ") + c.document + ": " + c.message, 0), 0u)
          << c.document << ": " << run.err;
      EXPECT_FALSE(std::filesystem::exists(dir.File("out.fax"))) << c.document;
    }
    ExpectCallersFolderAsItWas(c.document);
  }
}

// A document may fill neither the disk nor the memory: past 1 GiB of temporary files (each
// below the size of the largest one), past 1000 of them, or past 1 GiB of memory, ghostscript
// is ended and the document fails at once, its temporary files gone with their folder.
TEST_F(ToolHostileInput, PostScriptStaysWithinItsTemporaryDiskAndMemory) {
  if (!HaveGhostscript()) GTEST_SKIP() << "ghostscript is not installed";
  for (const Case& c : {
           Case{"disk.ps",
                "%!PS\n/chunk 65535 string def\n12 { (f) (w) .tempfile exch pop /f exch def "
                "1600 { f chunk writestring } repeat f closefile } repeat showpage\n",
                "the PostScript document needs more than 1 GiB of temporary disk\n"},
           Case{"files.ps", "%!PS\n2000 { (f) (w) .tempfile closefile pop } repeat showpage\n",
                "the PostScript document makes more than 1000 temporary files\n"},
           Case{"memory.ps", "%!PS\n/l [ 1 1 200 { pop 10000000 array } for ] def showpage\n",
                "the PostScript document needs more than 1 GiB of memory\n"},
       }) {
    const ToolRun run = Create(c.document, c.text);
    EXPECT_EQ(run.status, 1) << c.document;
    EXPECT_EQ(run.err, std::string("faxpage: ") + c.document + ": " + c.message);
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.fax"))) << c.document;
    ExpectCallersFolderAsItWas(c.document);
  }
}

// A line cut into dashes a hundred-thousandth of a point long: poppler builds every dash
// before it draws (gigabytes for these few hundred bytes). The renderer runs in a process of
// its own, with 1 GiB of address space; past it the page fails, naming the file, and no
// process grew much beyond the bound. The same line undashed renders, and a file that is no
// PDF fails as one, through the same process. So does a page that only parsing holds.
TEST_F(ToolHostileInput, PdfRenderingStaysWithinItsMemory) {
  ASSERT_EQ(Create("line.pdf", OnePagePdf("0 0 m 600 700 l S")).status, 0);
  EXPECT_GT(BlackPixels(), 1000u);

  const ToolRun bomb = Create("dashes.pdf", OnePagePdf("[0.00001] 0 d 0 0 m 600 700 l S"));
  EXPECT_EQ(bomb.status, 1);
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator ends the renderer itself at the bound, before poppler can say why.
  EXPECT_EQ(bomb.err.rfind("faxpage: dashes.pdf: page 1: ", 0), 0u) << bomb.err;
#else
  EXPECT_EQ(bomb.err,
            "faxpage: dashes.pdf: page 1: rendering the page needs more than 1 GiB of memory\n");
#endif
  EXPECT_LT(LargestChildMemory(), std::uint64_t{3} << 29);  // 1.5 GiB
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.fax")));

  // A page whose content stream is one string of 400 MiB, in a file of under 2 MB: finding whether
  // the page is a stored fax image parses the stream, and the string is held whole. That is
  // done in the same bounded process, never in the tool's own, and fails the same way.
  const ToolRun hoard =
      Create("hoard.pdf", OnePagePdf(DeflatedLongString(400), " /Filter /FlateDecode"));
  EXPECT_EQ(hoard.status, 1);
  EXPECT_EQ(hoard.err.rfind("faxpage: hoard.pdf: page 1: ", 0), 0u) << hoard.err;
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_NE(hoard.err.find(" needs more than 1 GiB of memory\n"), std::string::npos) << hoard.err;
#endif
  EXPECT_LT(LargestChildMemory(), std::uint64_t{3} << 29);  // 1.5 GiB
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.fax")));

  const ToolRun broken = Create("broken.pdf", "%PDF-1.4\nnothing more\n");
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.err.rfind("faxpage: broken.pdf: not a readable PDF document", 0), 0u)
      << broken.err;
}

}  // namespace
}  // namespace faxtest
