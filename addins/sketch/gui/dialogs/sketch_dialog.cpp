/*
 * Shows the sketch tree and keeps chosen_ and the OK button in step with the current item. Tree
 * items carry the sketch's address as plain data, which Exchange reads back on a change of item,
 * on a double click and once at construction. The items own nothing, so the sketches have to
 * outlive their use through the dialog.
 */
#include "addins/sketch/gui/dialogs/sketch_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

#include "addins/module/gui/help_window.h"
#include "addins/module/help_file_search.h"

namespace sketchport::gui {

SketchDialog::SketchDialog(const SketchMap& map, const std::string& caption, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Select Sketch");
  helpFile = kv::addin_module::HelpFilePath();
  auto* layout = new QVBoxLayout(this);
  tree = new QTreeWidget;
  tree->setHeaderHidden(true);
  tree->setRootIsDecorated(true);
  layout->addWidget(tree, 1);
  auto* buttons = new QHBoxLayout;
  ok = new QPushButton("OK");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel");
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  const SketchTreeItem root = BuildSketchTree(map, caption);
  // The std::function lets the lambda call itself; it captures itself by reference, so it must not
  // be used after the constructor returns.
  std::function<void(QTreeWidgetItem*, const SketchTreeItem&)> add = [&add](QTreeWidgetItem* parentItem,
                                                                           const SketchTreeItem& item) {
    auto* made = new QTreeWidgetItem(parentItem);
    made->setText(0, QString::fromStdString(item.text));
    made->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(item.sketch)));
    for (const SketchTreeItem& child : item.children) add(made, child);
    parentItem->setExpanded(true);
  };
  // The root gets no UserRole data, which reads back as 0, so selecting the caption leaves OK
  // disabled.
  auto* top = new QTreeWidgetItem(tree);
  top->setText(0, QString::fromStdString(root.text));
  for (const SketchTreeItem& child : root.children) add(top, child);
  top->setExpanded(true);

  // Connected after the tree is filled, so building it does not call Exchange; the explicit call
  // at the end sets the first state of OK.
  connect(tree, &QTreeWidget::currentItemChanged, this, [this] { Exchange(); });
  connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] {
    Exchange();
    // An item without a sketch, such as a component step, does not close the dialog on a double
    // click.
    if (chosen_ != nullptr) accept();
  });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  Exchange();
  resize(320, 360);
}

void SketchDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    // Handled when the help opens at its index; otherwise the key goes on as unhandled.
    if (kv::addin_module::ShowHelp(this, helpFile, 0) != nullptr) return;
  }
  QDialog::keyPressEvent(event);
}

void SketchDialog::Exchange() {
  QTreeWidgetItem* item = tree->currentItem();
  chosen_ = item ? reinterpret_cast<cad::Sketch*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
  ok->setEnabled(chosen_ != nullptr);
}

}  // namespace sketchport::gui
