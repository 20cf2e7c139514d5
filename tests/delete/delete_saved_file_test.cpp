// Deleting from files that fltSave wrote: the pages that remain still load through fltLoad to
// the images that were saved, keep their thumbnails, and the file takes new pages afterwards.
#include <gtest/gtest.h>

#include "delete_fixture.h"
#include "save_fixture.h"
#include "support/bit_page.h"
#include "support/page_io.h"

namespace deletetest {
namespace {

using faxtest::BitPage;
using faxtest::LoadPage;
using faxtest::ReadChain;
using faxtest::Recorded;

struct SavedImage {
  BitPage page;
  std::int32_t format;  // 70 Group 4, 69 Group 3
  std::int32_t yResolution;
};

std::vector<SavedImage> Images() {
  return {{faxtest::StrokePage(1728, 2292, 1), 70, 196},
          {faxtest::StrokePage(1728, 1146, 2), 69, 98},
          {faxtest::StrokePage(999, 300, 3), 70, 196},
          {faxtest::StrokePage(640, 480, 4), 69, 196}};
}

void Save(const std::string& path, const SavedImage& image, bool append) {
  ASSERT_EQ(faxtest::SavePage(path, image.page, image.format, image.yResolution, append ? 2 : 0),
            1);
}

// The file holds exactly these of Images(), in this order, each loading to what was saved and
// keeping the thumbnail it was saved with.
void ExpectPages(const std::string& path, const std::vector<std::size_t>& which,
                 const std::vector<Bytes>& thumbnails) {
  const auto images = Images();
  const auto chain = ReadChain(ReadBytes(path));
  ASSERT_EQ(chain.size(), which.size());
  ASSERT_EQ(CountPages(path), static_cast<std::int32_t>(which.size()));
  for (std::size_t i = 0; i < which.size(); ++i) {
    EXPECT_TRUE(LoadPage(path, static_cast<std::int32_t>(i + 1)) == Recorded(images[which[i]].page))
        << "page " << i + 1 << " should be image " << which[i];
    EXPECT_EQ(chain[i].thumbnail, thumbnails[which[i]]) << "page " << i + 1;
  }
}

class SavedFile : public DeleteTest {
 protected:
  // Saves the first `count` images into one file and keeps their thumbnails as saved.
  std::string SaveImages(std::size_t count) {
    const std::string path = dir_.File("saved" + std::to_string(files_++));
    const auto images = Images();
    for (std::size_t i = 0; i < count; ++i) Save(path, images[i], i > 0);
    for (const auto& page : ReadChain(ReadBytes(path))) thumbnails_.push_back(page.thumbnail);
    return path;
  }
  std::vector<Bytes> thumbnails_;
};

struct SavedCase {
  const char* name;
  std::int32_t request;
  std::vector<std::size_t> remaining;
};
void PrintTo(const SavedCase& c, std::ostream* out) {
  *out << c.name;
}

class DeleteFromSavedFile : public SavedFile, public ::testing::WithParamInterface<SavedCase> {};

TEST_P(DeleteFromSavedFile, TheOtherPagesLoadAsSaved) {
  const std::string path = SaveImages(3);
  ASSERT_EQ(Delete(path, GetParam().request), 1);
  ExpectPages(path, GetParam().remaining, thumbnails_);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteFromSavedFile,
                         ::testing::Values(SavedCase{"Page1", 1, {1, 2}},
                                           SavedCase{"Page2", 2, {0, 2}},
                                           SavedCase{"Page3", 3, {0, 1}},
                                           SavedCase{"LastPage", -1, {0, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SavedFile, DeletingDownToOnePageThenAppending) {
  const std::string path = SaveImages(3);
  ASSERT_EQ(Delete(path, 2), 1);
  ASSERT_EQ(Delete(path, 1), 1);
  ExpectPages(path, {2}, thumbnails_);
  EXPECT_EQ(Delete(path, 1), -311);
  EXPECT_EQ(Delete(path, -1), -311);

  // The next page goes where the chain now ends, over the bytes the deletions left behind.
  Save(path, Images()[3], true);
  thumbnails_.push_back(ReadChain(ReadBytes(path)).back().thumbnail);
  ExpectPages(path, {2, 3}, thumbnails_);
}

}  // namespace
}  // namespace deletetest
