// Every input that ever made an entry point misbehave, replayed through all the fuzz cases:
// files named tests/regressions/<fault-name>.fax (or in a folder named for the fault).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "cases.h"
#include "support/fax_file_builder.h"

namespace {

std::vector<std::filesystem::path> RegressionFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(FAXPAGE_REGRESSIONS_DIR))
    if (entry.is_regular_file() && entry.path().extension() == ".fax") files.push_back(entry);
  // Directory iteration order is unspecified, so sorting keeps the instances in the same order
  // from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

class Regression : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(Regression, EveryEntryPointAndTheRecoveryHoldTheirGuarantees) {
  const faxfuzz::Bytes file = faxtest::ReadBytes(GetParam().string());
  // An empty string means the case found nothing wrong. EXPECT lets the later cases run on the
  // same bytes after one has failed.
  EXPECT_EQ(faxfuzz::CheckInfo(file), "");
  EXPECT_EQ(faxfuzz::CheckLoad(file), "");
  EXPECT_EQ(faxfuzz::CheckSave(file), "");
  EXPECT_EQ(faxfuzz::CheckDelete(file), "");
  EXPECT_EQ(faxfuzz::CheckRecover(file), "");
}

// The folder is listed while GoogleTest registers its tests, before any test body runs.
INSTANTIATE_TEST_SUITE_P(Inputs, Regression, ::testing::ValuesIn(RegressionFiles()),
                         [](const auto& info) {
                           // Only the stem enters the name, so stems must be unique across
                           // folders: bad-width.2.fax becomes bad_width_2.
                           std::string name = info.param.stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });
// With no .fax file there are no instances, which GoogleTest would otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Regression);

}  // namespace
