// faxpage-render-pdf VERSION XDPI YDPI MAXWIDTH DOCUMENT: the faxpage-io library's PDF helper,
// which the library runs as a child process with a socket as its standard output
// (pdf_render.h, pdf_serve.h); not a program for people. VERSION is the version of the
// conversation the library speaks (pdf_channel.h): a helper of another build refuses it.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "pdf_channel.h"
#include "pdf_serve.h"

int main(int argc, char** argv) {
  using namespace faxpage::io;
  if (argc != 6) return 2;
  if (std::string(argv[1]) != std::to_string(kPdfHelperVersion)) {
    SendReply(STDOUT_FILENO, PdfReplyKind::kFailed, 0, 0,
              "faxpage-render-pdf speaks version " + std::to_string(kPdfHelperVersion) + ", not " +
                  argv[1] + ": it is of another build than the faxpage-io library");
    return 2;
  }
  RenderOptions render;
  render.resolution = {std::atoi(argv[2]), std::atoi(argv[3])};
  render.maxWidth = std::atoi(argv[4]);
  return ServePdf(STDOUT_FILENO, argv[5], render);
}
