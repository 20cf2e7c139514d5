// faxpage-render-pdf XDPI YDPI MAXWIDTH DOCUMENT: the faxpage-io library's PDF renderer, which
// the library runs as a child process with a socket as its standard output (pdf_render.h);
// not a program for people.
#include <unistd.h>

#include <cstdlib>

#include "pdf_render.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  faxpage::io::RenderOptions render;
  render.resolution = {std::atoi(argv[1]), std::atoi(argv[2])};
  render.maxWidth = std::atoi(argv[3]);
  return faxpage::io::ServePdf(STDOUT_FILENO, argv[4], render);
}
