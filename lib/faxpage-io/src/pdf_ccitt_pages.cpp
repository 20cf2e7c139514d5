#include "pdf_ccitt_pages.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <optional>
#include <vector>

#include "faxpage-io/fax_page.h"

namespace faxpage::io {
namespace {

// How far the image's edges may lie from the page's, in points: a seventh of a fax pixel, more
// than the places writers round lengths to, less than any margin a page would show.
constexpr double kEdgeTolerance = 0.05;

// The objects of a page's content stream, operands and operators in order.
class ContentObjects : public QPDFObjectHandle::ParserCallbacks {
 public:
  void handleObject(QPDFObjectHandle object) override {
    // A page that draws one image has a handful; anything longer is drawn some other way.
    if (objects.size() > 16) {
      tooMany = true;
      terminateParsing();
    }
    objects.push_back(object);
  }
  void handleEOF() override {}

  std::vector<QPDFObjectHandle> objects;
  bool tooMany = false;
};

bool IsOperator(QPDFObjectHandle object, const char* name) {
  return object.isOperator() && object.getOperatorValue() == name;
}

// Where a page's contents draw its one image: the cm matrix's scale and offset, and the
// image's name, when the contents are exactly "q a 0 0 d e f cm /Name Do Q" (q and Q may be
// left out together).
struct ImagePlacement {
  double width = 0, height = 0, x = 0, y = 0;
  std::string name;
};

std::optional<ImagePlacement> PlacementOf(QPDFPageObjectHelper& page) {
  ContentObjects contents;
  page.parseContents(&contents);
  if (contents.tooMany) return std::nullopt;
  std::vector<QPDFObjectHandle>& objects = contents.objects;
  if (objects.size() == 11 && IsOperator(objects.front(), "q") && IsOperator(objects.back(), "Q")) {
    objects = std::vector<QPDFObjectHandle>(objects.begin() + 1, objects.end() - 1);
  }
  if (objects.size() != 9 || !IsOperator(objects[6], "cm") || !objects[7].isName() ||
      !IsOperator(objects[8], "Do")) {
    return std::nullopt;
  }
  double matrix[6];
  for (int i = 0; i < 6; ++i) {
    if (!objects[i].getValueAsNumber(matrix[i])) return std::nullopt;
  }
  if (matrix[1] != 0 || matrix[2] != 0 || !(matrix[0] > 0) || !(matrix[3] > 0)) {
    return std::nullopt;
  }
  return ImagePlacement{matrix[0], matrix[3], matrix[4], matrix[5], objects[7].getName()};
}

// The one dictionary of a filter's parameters: the dictionary itself or the one element of an
// array; a null (every default) when there are none.
std::optional<QPDFObjectHandle> SingleParameters(QPDFObjectHandle parms) {
  if (parms.isArray()) {
    if (parms.getArrayNItems() != 1) return std::nullopt;
    parms = parms.getArrayItem(0);
  }
  if (parms.isNull() || parms.isDictionary()) return parms;
  return std::nullopt;
}

bool HasOneFilter(QPDFObjectHandle filter, const char* name) {
  if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
  return filter.isName() && filter.getName() == name;
}

// An integer parameter of parms (a dictionary or null), fallback when absent; nullopt when it is
// there but no integer.
std::optional<long long> IntegerParameter(QPDFObjectHandle parms, const char* key,
                                          long long fallback) {
  if (!parms.isDictionary() || !parms.hasKey(key)) return fallback;
  QPDFObjectHandle value = parms.getKey(key);
  if (!value.isInteger()) return std::nullopt;
  return value.getIntValue();
}

std::optional<bool> BoolParameter(QPDFObjectHandle parms, const char* key, bool fallback) {
  if (!parms.isDictionary() || !parms.hasKey(key)) return fallback;
  QPDFObjectHandle value = parms.getKey(key);
  if (!value.isBool()) return std::nullopt;
  return value.getBoolValue();
}

// The image's coding when it is a 1-bit grey image with the one filter CCITTFaxDecode in a form
// the fax decoder reads the same as a PDF reader: Group 4 (K < 0) unaligned; Group 3
// one-dimensional (K = 0) unaligned or with EOLs; Group 3 two-dimensional (K > 0) with EOLs.
// Rows byte-aligned without EOLs are a layout the fax decoder does not know.
std::optional<StoredCcittImage> CcittImageOf(QPDFObjectHandle image) {
  if (!image.isStream()) return std::nullopt;
  QPDFObjectHandle dict = image.getDict();
  if (!dict.getKey("/Subtype").isNameAndEquals("/Image") ||
      !dict.getKey("/ColorSpace").isNameAndEquals("/DeviceGray") ||
      !dict.getKey("/BitsPerComponent").isInteger() ||
      dict.getKey("/BitsPerComponent").getIntValue() != 1 || dict.hasKey("/SMask") ||
      dict.hasKey("/Mask") || (dict.hasKey("/ImageMask") && !dict.getKey("/ImageMask").isBool()) ||
      (dict.hasKey("/ImageMask") && dict.getKey("/ImageMask").getBoolValue()) ||
      !HasOneFilter(dict.getKey("/Filter"), "/CCITTFaxDecode") ||
      !dict.getKey("/Width").isInteger() || !dict.getKey("/Height").isInteger()) {
    return std::nullopt;
  }
  const std::optional<QPDFObjectHandle> parms = SingleParameters(dict.getKey("/DecodeParms"));
  if (!parms) return std::nullopt;
  const long long width = dict.getKey("/Width").getIntValue();
  const long long height = dict.getKey("/Height").getIntValue();
  const auto k = IntegerParameter(*parms, "/K", 0);
  const auto columns = IntegerParameter(*parms, "/Columns", 1728);
  const auto rows = IntegerParameter(*parms, "/Rows", 0);
  const auto endOfLine = BoolParameter(*parms, "/EndOfLine", false);
  const auto aligned = BoolParameter(*parms, "/EncodedByteAlign", false);
  const auto blackIs1 = BoolParameter(*parms, "/BlackIs1", false);
  if (!k || !columns || !rows || !endOfLine || !aligned || !blackIs1) return std::nullopt;
  // No larger than a fax page can be: a larger one is rendered, and so narrowed.
  if (width <= 0 || height <= 0 || width > kMaxFaxWidth || height > kMaxFaxHeight ||
      *columns != width || (*rows != 0 && *rows != height)) {
    return std::nullopt;
  }
  const bool readable = *k < 0 ? !*aligned : *k == 0 ? (!*aligned || *endOfLine) : *endOfLine;
  if (!readable) return std::nullopt;
  // A decoded sample is 0 for black unless BlackIs1; the Decode array [1 0] turns the samples
  // round.
  bool inverted = false;
  if (dict.hasKey("/Decode")) {
    QPDFObjectHandle decode = dict.getKey("/Decode");
    double low = 0, high = 0;
    if (!decode.isArray() || decode.getArrayNItems() != 2 ||
        !decode.getArrayItem(0).getValueAsNumber(low) ||
        !decode.getArrayItem(1).getValueAsNumber(high) ||
        !((low == 0 && high == 1) || (low == 1 && high == 0))) {
      return std::nullopt;
    }
    inverted = low == 1;
  }
  StoredCcittImage ccitt;
  ccitt.width = static_cast<int>(width);
  ccitt.height = static_cast<int>(height);
  ccitt.group4 = *k < 0;
  ccitt.blackIsBlack = *blackIs1 == inverted;
  return ccitt;
}

}  // namespace

struct PdfCcittPages::State {
  QPDF pdf;
  std::vector<QPDFPageObjectHelper> pages;
};

PdfCcittPages::PdfCcittPages(std::unique_ptr<State> state) : state_(std::move(state)) {}

PdfCcittPages::~PdfCcittPages() = default;

std::unique_ptr<PdfCcittPages> PdfCcittPages::Open(const std::string& path, int pages) {
  try {
    auto state = std::make_unique<State>();
    // qpdf's warnings and messages stay out of the caller's standard error.
    std::shared_ptr<QPDFLogger> logger = QPDFLogger::create();
    logger->setInfo(logger->discard());
    logger->setWarn(logger->discard());
    logger->setError(logger->discard());
    state->pdf.setLogger(logger);
    state->pdf.setSuppressWarnings(true);
    state->pdf.processFile(path.c_str());
    state->pages = QPDFPageDocumentHelper(state->pdf).getAllPages();
    if (static_cast<int>(state->pages.size()) != pages) return nullptr;
    return std::unique_ptr<PdfCcittPages>(new PdfCcittPages(std::move(state)));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::optional<StoredCcittImage> PdfCcittPages::Find(int index) {
  try {
    QPDFPageObjectHelper& page = state_->pages.at(static_cast<std::size_t>(index));
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (rotate.isInteger() && rotate.getIntValue() % 360 != 0) return std::nullopt;
    // A page in units other than points has other inches than its numbers say.
    QPDFObjectHandle unit = page.getObjectHandle().getKey("/UserUnit");
    double points = 1;
    if (!unit.isNull() && (!unit.getValueAsNumber(points) || points != 1)) return std::nullopt;
    const QPDFObjectHandle::Rectangle box = page.getCropBox().getArrayAsRectangle();
    const std::optional<ImagePlacement> placement = PlacementOf(page);
    if (!placement) return std::nullopt;
    const double left = std::min(box.llx, box.urx), right = std::max(box.llx, box.urx);
    const double bottom = std::min(box.lly, box.ury), top = std::max(box.lly, box.ury);
    if (std::abs(placement->x - left) > kEdgeTolerance ||
        std::abs(placement->x + placement->width - right) > kEdgeTolerance ||
        std::abs(placement->y - bottom) > kEdgeTolerance ||
        std::abs(placement->y + placement->height - top) > kEdgeTolerance) {
      return std::nullopt;
    }
    QPDFObjectHandle xobjects = page.getAttribute("/Resources", false).getKey("/XObject");
    std::optional<StoredCcittImage> image = CcittImageOf(xobjects.getKey(placement->name));
    if (!image) return std::nullopt;
    image->pointsAcross = placement->width;
    image->pointsDown = placement->height;
    const std::shared_ptr<Buffer> data = xobjects.getKey(placement->name).getRawStreamData();
    const std::uint8_t* bytes = data->getBuffer();
    image->data.assign(bytes, bytes + data->getSize());
    return image;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace faxpage::io
