// Group 4 (ITU-T T.6) page decoding.
#include "page_decoder.h"
#include "row_decoders.h"

namespace faxcodec {

PageResult DecodeGroup4Page(BitReader& source, const RowBuffers& buffers, const PageOutput& out) {
  BitReader in = source;  // a local copy can live in registers
  PageResult result;
  RowPair rows(buffers, out.width);
  for (std::int32_t y = 0; y < out.height; ++y) {
    // EOFB (or any EOL) before the last row means the data ended early; it decodes as a
    // failed row like any other code that does not belong there.
    // The row decoder is inlined here, so that the bit reader stays in registers from row to
    // row.
    const RowResult decoded = detail::TwoDimensionalRow(in, rows.reference, rows.row, out.width);
    if (decoded != RowResult::kDecoded || in.End() == DataEnd::kOverran) {
      result.Damage(y, out.height - y);
      break;
    }
    out.Fill(y, rows.row);
    rows.Advance();
  }
  result.readFailed = in.Bytes().Source() == SourceState::kFailed && result.damaged;
  source = in;
  return result;
}

}  // namespace faxcodec
