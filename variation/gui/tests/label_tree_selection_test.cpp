// The label tree of the step, variation and value dialogs chosen by clicks: the chosen labels
// are taken in the order the tree shows them, not in the order they were clicked, and
// collapsing a group unchooses the labels it hides.
#include <QApplication>
#include <QMouseEvent>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/testing/offscreen_application.h"
#include "variation/gui/dialog_parts.h"
#include "variation/gui/tests/window_driving.h"

namespace tvl::gui {
namespace {

class LabelTreeSelection : public ::testing::Test {
protected:
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    window_ = std::make_unique<QWidget>();
    QLabel* caption = nullptr;
    tree_ = NewLabelTree(window_.get(), caption);
    properties_ = NewPropertyTree(window_.get(), caption);
    tree_->setGeometry(0, 0, 300, 400);
    window_->resize(300, 400);
    // Two groups as the label tree shows a problem's labels: blocks, then edges.
    blocks_ = Group("Blocks", 3, {"Air", "Iron"});
    edges_ = Group("Edges", 2, {"Ground"});
    panel_.Attach(tree_, properties_);
    window_->show();
    QApplication::processEvents();
  }

  QTreeWidgetItem* Group(const char* text, int kind, std::initializer_list<const char*> labels) {
    auto* group = new QTreeWidgetItem(tree_, QStringList(text));
    for (const char* label : labels) {
      auto* item = new QTreeWidgetItem(group, QStringList(label));
      item->setData(0, kDataRole, static_cast<qlonglong>(LabelItemData(kind, 0)));
    }
    group->setExpanded(true);
    return group;
  }

  /// The names the dialog takes as the chosen labels.
  std::vector<std::string> Taken() const {
    std::vector<CLLabel> labels;
    if (!panel_.TakeLabels(labels)) return {};
    std::vector<std::string> names;
    for (const CLLabel& l : labels) names.push_back(l.name);
    return names;
  }

  /// Clicks the expand button of a group, as the user collapses it.
  void ClickExpandButton(QTreeWidgetItem* group) {
    const QRect r = tree_->visualItemRect(group);
    ClickAt(tree_->viewport(), {r.left() - tree_->indentation() / 2, r.center().y()});
  }

  std::unique_ptr<QWidget> window_;
  QTreeWidget* tree_ = nullptr;
  QTreeWidget* properties_ = nullptr;
  QTreeWidgetItem *blocks_ = nullptr, *edges_ = nullptr;
  LabelPanel panel_;
};

TEST_F(LabelTreeSelection, LabelsAreTakenInTheTreesOrderWhateverTheClickOrder) {
  ClickItem(tree_, ItemNamed(tree_, "Iron"));
  ClickItem(tree_, ItemNamed(tree_, "Air"), true);
  EXPECT_EQ(Taken(), (std::vector<std::string>{"Air", "Iron"}));
  ClickItem(tree_, ItemNamed(tree_, "Ground"), true);
  EXPECT_EQ(Taken(), (std::vector<std::string>{"Air", "Iron", "Ground"}));
}

TEST_F(LabelTreeSelection, CollapsingAGroupUnchoosesItsLabels) {
  ClickItem(tree_, ItemNamed(tree_, "Air"));
  ASSERT_EQ(Taken(), std::vector<std::string>{"Air"});
  ClickExpandButton(blocks_);
  ASSERT_FALSE(blocks_->isExpanded());
  // The caret was on the hidden label of a group that is not chosen: it is gone too.
  EXPECT_EQ(tree_->currentItem(), nullptr);
  ClickItem(tree_, ItemNamed(tree_, "Ground"), true);
  EXPECT_EQ(Taken(), std::vector<std::string>{"Ground"});
  // Shown again, the group's labels stay unchosen.
  ClickExpandButton(blocks_);
  ASSERT_TRUE(blocks_->isExpanded());
  EXPECT_FALSE(ItemNamed(tree_, "Air")->isSelected());
  EXPECT_EQ(Taken(), std::vector<std::string>{"Ground"});
  tree_->grab().save(QString(KV_BINARY_DIR) + "/tvl-label-tree-after-collapse.png");
}

}  // namespace
}  // namespace tvl::gui
