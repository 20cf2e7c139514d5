// Writes every page of a fax page file to OUT (a .pdf, .tif, or .png with %d) through the
// installed faxpage-io library, and says how many pages it wrote.
#include <faxpage-io/page_output.h>
#include <faxpage/faxpage.h>

#include <cstdio>
#include <exception>
#include <numeric>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: export_pages FILE OUT\n");
    return 2;
  }
  try {
    const faxpage::FaxFile file = faxpage::FaxFile::Open(argv[1]);
    faxpage::io::PageTarget target;
    const auto format = faxpage::io::FormatOfName(argv[2]);
    if (!format) throw std::runtime_error("no format known for the output's name");
    target.format = *format;
    target.name = faxpage::io::OutputName::Parse(argv[2]);
    std::vector<std::size_t> indices(file.size());
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    faxpage::io::TaskPool pool(2);
    faxpage::io::WritePages(file, indices, target, pool,
                            [](const std::string& name) { return name; }, {});
    std::printf("%zu pages written\n", indices.size());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "export_pages: %s\n", error.what());
    return 1;
  }
  return 0;
}
