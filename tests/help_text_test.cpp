// The help text we ship (KESTRV.HLP as the build compiles it): a page for
// every category the program asks for, pages that fit the help window,
// cross-references that lead somewhere, and error pages that explain the
// error they belong to.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_report.h"
#include "ui/help_file.h"

namespace kestrova {
namespace {

struct SilentPresenter : ErrorPresenter {
  std::vector<std::string> messages;
  void presentError(int, const std::string& message) override { messages.push_back(message); }
  void presentStatus(const char*) override {}
};

class ShippedHelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = setErrorPresenter(&errors_);
    ASSERT_TRUE(openHelpFile(help_, std::string(KESTROVA_BIN_DIR) + "/KESTRV.HLP"));
    ASSERT_TRUE(readHelpIndex(help_, &index_));
  }
  void TearDown() override {
    closeHelpFile(help_);
    setErrorPresenter(previous_);
  }

  // Every page of the category, in order.
  std::vector<HelpPage> pages(int category) {
    std::vector<HelpPage> result;
    int32_t offset = 0;
    if (!findHelpCategory(help_, category, &offset)) return result;
    for (int p = 0;; ++p) {
      result.push_back(readHelpPage(help_, offset, p, 100));
      if (!result.back().pagesAfter || p > 50) break;
    }
    return result;
  }

  HelpFile help_;
  std::vector<HelpIndexEntry> index_;
  SilentPresenter errors_;
  ErrorPresenter* previous_ = nullptr;
};

// The categories the program sets or pushes: the main menu, every menu item,
// prompt and dialog, the opening screen and every error code.
struct AskedFor {
  const char* where;
  std::vector<int> categories;
};

const AskedFor kAskedFor[] = {
    {"main menu items", {1}},
    {"output options prompts", {2, 85, 4, 39}},
    {"translation progress, viewer P and D", {6, 7}},
    {"parameter menu",
     {22, 23, 24, 25, 26, 27, 28, 29, 30, 114, 104, 105, 118, 106, 108, 8, 81, 103}},
    {"colour menu", {9, 10, 11, 82, 12, 13, 101, 14, 15}},
    {"communications menu", {17, 18, 19, 20, 21, 31, 32, 33}},
    {"new plotter definition", {35, 36, 37, 38, 39, 40, 41}},
    {"sending and its done box", {43, 84}},
    {"continuous plotting", {44, 45, 46, 47, 48}},
    {"display and screen dump", {52, 78}},
    {"overwrite, save defaults, plotter list", {86, 89, 94}},
    {"opening screen", {109}},
    {"error codes", {53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,  64,  65,  66,  67,
                     68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 100, 102, 107, 115, 116}},
};

TEST_F(ShippedHelpTest, EveryCategoryTheProgramAsksForHasText) {
  for (const AskedFor& group : kAskedFor) {
    for (int category : group.categories) {
      SCOPED_TRACE(std::string(group.where) + ": " + std::to_string(category));
      std::vector<HelpPage> all = pages(category);
      ASSERT_FALSE(all.empty()) << "no page for category " << category;
      EXPECT_FALSE(all[0].lines.empty());
    }
  }
  EXPECT_TRUE(errors_.messages.empty());
  for (int code = 0; code < kErrorCount; ++code) {
    if (errorEntry(code).helpCategory == 0) continue;
    SCOPED_TRACE(code);
    EXPECT_FALSE(pages(errorEntry(code).helpCategory).empty());
  }
}

TEST_F(ShippedHelpTest, EveryPageFitsTheWindowAndEveryReferenceLeadsSomewhere) {
  ASSERT_GT(index_.size(), 90u);
  for (const HelpIndexEntry& entry : index_) {
    SCOPED_TRACE(entry.category);
    for (const HelpPage& page : pages(entry.category)) {
      EXPECT_LE(page.lines.size(), 20u);
      for (const std::string& line : page.lines) EXPECT_LE(line.size(), 78u) << line;
      for (const HelpCrossReference& ref : page.crossReferences) {
        if (ref.name == "Start Kestrova") {
          EXPECT_EQ(entry.category, 109) << "only the opening screen starts Kestrova";
          continue;
        }
        int32_t offset = 0;
        EXPECT_TRUE(findHelpCategoryNamed(help_, ref.name, &offset)) << ref.name;
      }
    }
  }
}

TEST_F(ShippedHelpTest, OpeningScreenIsOnePageStartingOnStartKestrova) {
  std::vector<HelpPage> opening = pages(109);
  ASSERT_EQ(opening.size(), 1u);
  ASSERT_FALSE(opening[0].crossReferences.empty());
  EXPECT_EQ(opening[0].crossReferences[0].name, "Start Kestrova");
}

TEST_F(ShippedHelpTest, ErrorPagesQuoteTheirMessage) {
  for (int code = 0; code < kErrorCount; ++code) {
    const ErrorEntry& e = errorEntry(code);
    if (e.helpCategory == 0) continue;
    SCOPED_TRACE(code);
    std::string message = e.message;
    while (!message.empty() && message.back() == ' ') message.pop_back();
    std::vector<HelpPage> all = pages(e.helpCategory);
    ASSERT_FALSE(all.empty());
    ASSERT_FALSE(all[0].lines.empty());
    EXPECT_NE(all[0].lines[0].find("\"" + message), std::string::npos)
        << "category " << e.helpCategory << " opens with: " << all[0].lines[0];
  }
}

}  // namespace
}  // namespace kestrova
