/*
 * Answers the page's file requests with a panel laid over the exam window instead of a system
 * dialog. A TNwFileDialogCallback holds one request's answer: the first Continue or Cancel fixes
 * it, ends a Wait that runs its own event loop, and calls the optional answered function once.
 * TNwFileChooser shows one request at a time. Ask queues the others, and after each Select or
 * Cancel, ShowNextOrHide shows the next unanswered request or hides the panel. The panel offers
 * the mount points, a folder tree and a file list, opens in the documents folder and lets the
 * candidate pick a single file.
 */
#include "exam/filechooser.h"

#include <QComboBox>
#include <QEventLoop>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "exam/chooserlogic.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace quorvex {

TNwFileDialogCallback::TNwFileDialogCallback(std::function<void(const QStringList&)> answered)
    : FAnswered(std::move(answered)) {}

void TNwFileDialogCallback::Continue(int, const QStringList& file_paths) {
  Answer(file_paths);
}

void TNwFileDialogCallback::Cancel() {
  Answer({});
}

// Only the first answer counts; later Continue or Cancel calls return here. The answered function
// is taken out before it is called, so it runs once even if it answers or asks again.
void TNwFileDialogCallback::Answer(QStringList files) {
  if (FAnswer) return;
  FAnswer = std::move(files);
  if (FLoop) FLoop->quit();
  if (FAnswered) std::exchange(FAnswered, nullptr)(*FAnswer);
}

// Blocks the caller in a nested event loop until Answer quits it. An answer given before the call
// returns at once. A cancelled request yields an empty list.
QStringList TNwFileDialogCallback::Wait() {
  if (!FAnswer) {
    QEventLoop loop;
    FLoop = &loop;
    loop.exec();
    // Cleared after exec returns, so a late Answer never quits a loop that is gone.
    FLoop = nullptr;
  }
  return FAnswer.value_or(QStringList());
}

TNwFileChooser::TNwFileChooser(const INwI8n& strings, QWidget* exam_window)
    : QWidget(exam_window), FStrings(strings) {
  setObjectName("pnlSelectFile");
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  // Stays hidden until ShowFileChooser stretches it over the whole parent window.
  hide();

  pnlContainer = new QWidget(this);
  pnlContainer->setObjectName("pnlContainer");
  pnlContainer->setStyleSheet("#pnlContainer { border: 1px inset gray; }");
  auto* column = new QVBoxLayout(pnlContainer);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(0);

  pnlTip = new QWidget(pnlContainer);
  pnlTip->setFixedHeight(35);
  lblSelectFileTip = new QLabel(pnlTip);
  QFont tip("Tahoma");
  tip.setPixelSize(13);
  tip.setBold(true);
  lblSelectFileTip->setFont(tip);
  auto* tip_row = new QHBoxLayout(pnlTip);
  tip_row->addWidget(lblSelectFileTip);
  column->addWidget(pnlTip);

  DriveComboBox1 = new QComboBox(pnlContainer);
  // The drive box lists the mount points. SetDirectory later picks among them by the longest
  // prefix.
  for (const std::string& folder : platform::MountedFolders()) {
    DriveComboBox1->addItem(QString::fromStdString(folder));
  }
  column->addWidget(DriveComboBox1);

  FDirectories = new QFileSystemModel(this);
  // The tree shows folders only, without the "." and ".." entries. The file list beside it shows
  // files only.
  FDirectories->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  FFiles = new QFileSystemModel(this);
  // Every file, whatever the page said it accepts.
  FFiles->setFilter(QDir::Files);
  FFiles->setNameFilterDisables(false);

  auto* lists = new QHBoxLayout();
  lists->setSpacing(0);
  DirectoryListBox1 = new QTreeView(pnlContainer);
  DirectoryListBox1->setModel(FDirectories);
  DirectoryListBox1->setFixedWidth(219);
  DirectoryListBox1->setHeaderHidden(true);
  // Only the name column of the folder tree is kept.
  for (int column_index = 1; column_index < FDirectories->columnCount(); ++column_index) {
    DirectoryListBox1->hideColumn(column_index);
  }
  FileListBox1 = new QListView(pnlContainer);
  FileListBox1->setModel(FFiles);
  FileListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  FileListBox1->setUniformItemSizes(true);
  FileListBox1->setStyleSheet("QListView::item { height: 18px; }");
  lists->addWidget(DirectoryListBox1);
  lists->addWidget(FileListBox1);
  column->addLayout(lists, 1);

  pnlAction = new QWidget(pnlContainer);
  pnlAction->setFixedHeight(41);
  lblSelectedFile = new QLabel(pnlAction);
  lblSelectedFile->setFixedWidth(342);
  btnSelect = new QPushButton(pnlAction);
  btnSelect->setFixedSize(99, 25);
  btnSelect->setDefault(true);
  btnCancel = new QPushButton(pnlAction);
  btnCancel->setFixedSize(89, 25);
  auto* actions = new QHBoxLayout(pnlAction);
  actions->addWidget(lblSelectedFile);
  actions->addStretch(1);
  actions->addWidget(btnSelect);
  actions->addWidget(btnCancel);
  column->addWidget(pnlAction);

  // The lists fill in the background.
  connect(FFiles, &QFileSystemModel::directoryLoaded, this, [](const QString& path) {
    platform::DebugOutput("file list read: " + path.toStdString());
  });
  connect(DriveComboBox1, &QComboBox::activated, this, &TNwFileChooser::ChooseDrive);
  // A click only highlights a folder; a double click (or Enter) enters it.
  connect(DirectoryListBox1, &QTreeView::doubleClicked, this, &TNwFileChooser::EnterFolder);
  connect(FileListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TNwFileChooser::FileListBox1Change);
  // Double click or Enter on a file picks it.
  connect(FileListBox1, &QListView::activated, this, &TNwFileChooser::btnSelectClick);
  connect(btnSelect, &QPushButton::clicked, this, &TNwFileChooser::btnSelectClick);
  connect(btnCancel, &QPushButton::clicked, this, &TNwFileChooser::btnCancelClick);
  // Each control's keys pass through eventFilter first, so Tab, Enter and Escape act on the panel
  // before the control sees them.
  for (QWidget* control : Controls()) control->installEventFilter(this);
}

std::array<QWidget*, 5> TNwFileChooser::Controls() const {
  return {DriveComboBox1, DirectoryListBox1, FileListBox1, btnSelect, btnCancel};
}

bool TNwFileChooser::eventFilter(QObject* watched, QEvent* event) {
  // Enter presses Select wherever the focus is, as a default button does (Cancel when it has
  // the focus, and in the folder tree it enters the folder); Escape cancels.
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      // Round the panel's controls only: the covered page never gets the focus.
      const std::array<QWidget*, 5> controls = Controls();
      const auto at = std::find(controls.begin(), controls.end(), watched);
      // A control that is not in the list counts as position 0, the drive box. For example, Tab on
      // Cancel (4) gives (4+1)%5 = 0, the drive box, and Shift+Tab on the drive box gives (0+4)%5
      // = 4, Cancel.
      const auto here = static_cast<size_t>(at == controls.end() ? 0 : at - controls.begin());
      const bool back =
          key == Qt::Key_Backtab || static_cast<QKeyEvent*>(event)->modifiers() & Qt::ShiftModifier;
      controls[(here + (back ? controls.size() - 1 : 1)) % controls.size()]->setFocus(
          back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
      return true;
    }
    if (key == Qt::Key_Escape ||
        ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched == btnCancel)) {
      btnCancelClick();
      return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched == DirectoryListBox1) {
      EnterFolder(DirectoryListBox1->currentIndex());
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      btnSelectClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Null or already answered requests are dropped. While the shown request still waits, a new one
// goes to the back of the queue; otherwise it becomes the shown request.
void TNwFileChooser::Ask(std::shared_ptr<TNwFileDialogCallback> request) {
  if (!request || request->Answered()) return;
  if (FLastCEFFileDialog && !FLastCEFFileDialog->Answered()) {
    FQueued.push_back(std::move(request));
    return;
  }
  FLastCEFFileDialog = std::move(request);
  ShowFileChooser();
}

// The panel hides first, then the shown request and every queued one are cancelled. A request
// asked again from inside one of these answers is not cancelled by this call.
void TNwFileChooser::CancelAll() {
  // Taken first: an answer may ask again.
  std::deque<std::shared_ptr<TNwFileDialogCallback>> queued = std::exchange(FQueued, {});
  if (isVisible()) {
    hide();
    emit VisibilityChanged(false);
  }
  if (FLastCEFFileDialog) FLastCEFFileDialog->Cancel();
  for (const auto& request : queued) request->Cancel();
}

void TNwFileChooser::ShowNextOrHide() {
  // The answer may have asked again.
  if (FLastCEFFileDialog && !FLastCEFFileDialog->Answered()) return;
  // Queued requests that were already answered elsewhere, for example cancelled by the page, are
  // skipped.
  while (!FQueued.empty()) {
    std::shared_ptr<TNwFileDialogCallback> next = std::move(FQueued.front());
    FQueued.pop_front();
    if (next->Answered()) continue;
    FLastCEFFileDialog = std::move(next);
    ShowFileChooser();
    return;
  }
  if (!isVisible()) return;
  hide();
  emit VisibilityChanged(false);
}

void TNwFileChooser::ShowFileChooser() {
  if (!FLastCEFFileDialog) return;
  QWidget* window = parentWidget();
  setGeometry(window->rect());
  // The panel covers the whole window, and the fixed-size container is placed inside it by
  // ContainerPlace from the window's size.
  const TNwPlace place = ContainerPlace(window->width(), window->height());
  pnlContainer->setGeometry(place.Left, place.Top, kChooserWidth, kChooserHeight);
  btnSelect->setText(QString::fromStdString(FStrings.i18n("Select File")));
  btnCancel->setText(QString::fromStdString(FStrings.i18n("Cancel")));
  lblSelectFileTip->setText(QString::fromStdString(FStrings.i18n("RsPleaseChooseFile")));
  const QString documents = QString::fromStdString(platform::DocumentsDir());
  // Every request opens in the documents folder. SetDirectory itself ignores a folder that is
  // already current.
  if (Directory() != documents) SetDirectory(documents);
  raise();
  const bool was_visible = isVisible();
  show();
  FileListBox1->setFocus();
  // VisibilityChanged fires only on the change from hidden to shown, not when a queued request
  // reuses the open panel.
  if (!was_visible) emit VisibilityChanged(true);
}

void TNwFileChooser::EnterFolder(const QModelIndex& folder) {
  if (folder.isValid()) SetDirectory(FDirectories->filePath(folder));
}

void TNwFileChooser::ChooseDrive(int index) {
  if (index >= 0) SetDirectory(DriveComboBox1->itemText(index));
}

QString TNwFileChooser::Directory() const {
  return FDirectory;
}

void TNwFileChooser::SetDirectory(const QString& folder) {
  // A trailing slash is added so that equal folders compare equal and prefix tests line up. For
  // example, "/media/usb/docs" becomes "/media/usb/docs/".
  QString directory = folder.endsWith('/') ? folder : folder + '/';
  if (directory == FDirectory) return;
  FDirectory = directory;
  // The drive the folder is on: the longest mount point it starts with.
  int drive = 0;
  for (int i = 0; i < DriveComboBox1->count(); ++i) {
    const QString point = DriveComboBox1->itemText(i);
    // The comparison starts from item 0's length, so item 0 wins ties and is kept when no mount
    // point is a prefix. With items "/" and "/media/usb", the folder "/media/usb/docs/" picks
    // "/media/usb".
    if (directory.startsWith(point) && point.size() > DriveComboBox1->itemText(drive).size()) {
      drive = i;
    }
  }
  DriveComboBox1->setCurrentIndex(drive);
  const QString root = DriveComboBox1->itemText(drive);
  // The tree is rooted at that drive, so it shows only that drive's folders.
  DirectoryListBox1->setRootIndex(FDirectories->setRootPath(root));
  const QModelIndex at = FDirectories->index(directory);
  {
    const QSignalBlocker quiet(DirectoryListBox1->selectionModel());
    DirectoryListBox1->setCurrentIndex(at);
  }
  DirectoryListBox1->scrollTo(at);
  DirectoryListBox1->expand(at);
  FileListBox1->setRootIndex(FFiles->setRootPath(directory));
  // The file selection is cleared so that a file of the previous folder cannot be picked.
  // FileListBox1Change is called directly because no change signal comes when the current index
  // was already empty.
  FileListBox1->selectionModel()->clear();
  FileListBox1->setCurrentIndex(QModelIndex());
  FileListBox1Change();
}

QString TNwFileChooser::CurrentPath() const {
  const QModelIndex current = FileListBox1->currentIndex();
  // With no current file, the name is empty and the path is built from the folder alone.
  const QString name = current.isValid() ? FFiles->fileName(current) : QString();
  return QString::fromStdString(quorvex::CurrentPath(FDirectory.toStdString(), name.toStdString()));
}

void TNwFileChooser::FileListBox1Change() {
  lblSelectedFile->setText(CurrentPath());
}

void TNwFileChooser::btnSelectClick() {
  if (!FLastCEFFileDialog) return;
  // Answers with the single path shown in the label; Continue ignores its first argument.
  FLastCEFFileDialog->Continue(0, {CurrentPath()});
  ShowNextOrHide();
}

void TNwFileChooser::btnCancelClick() {
  // The panel goes before the answer, unless another request waits for it.
  if (FQueued.empty()) {
    hide();
    emit VisibilityChanged(false);
  }
  if (FLastCEFFileDialog) FLastCEFFileDialog->Cancel();
  ShowNextOrHide();
}

}  // namespace quorvex
