/*
 * Hosts a popup window opened from an exam page. The form is built empty, and CreateClientHandler
 * gives it its own exam page, which takes over the engine's new-window request. ShowPopupForm then
 * places the window. The requested geometry becomes TNwPopupFeatures, which PopupBounds clamps to
 * the desktop. New windows the popup asks for are refused, except that a PDF target is passed to
 * the download callback. Closing takes steps: the first close hides the form and waits for the
 * page's dialogs, then the page is released and a queued close lets the form go.
 */
#include "exam/child.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineView>

#include <algorithm>

#include "exam/policy.h"
#include "platform/process.h"

namespace quorvex {

TNwPopupFeatures PopupFeaturesOf(int x, int y, int width, int height) {
  // A position counts as set when it is non-zero or any size was given. So (0,0,0,0) sets nothing,
  // (0,0,50,0) sets X, Y and Width, and (10,20,50,60) sets all four.
  const bool sized = width > 0 || height > 0;
  return {
      .X = x,
      .Y = y,
      .Width = width,
      .Height = height,
      .XSet = x != 0 || sized,
      .YSet = y != 0 || sized,
      .WidthSet = width > 0,
      .HeightSet = height > 0,
  };
}

TNwBox PopupBounds(TNwBox form, int frame_width, int frame_height, const TNwPopupFeatures& features,
                   const TNwBox& desktop) {
  // The value is raised to the desktop edge (never below 0), then lowered to the room left for the
  // form. E.g. -50 with edge 0 and room 900 gives 0, and 1000 gives 900.
  auto clamp = [](int value, int edge, int room) {
    return std::min(std::max(value, std::max(edge, 0)), room);
  };
  if (features.XSet) form.Left = clamp(features.X, desktop.Left, desktop.Width - form.Width);
  if (features.YSet) form.Top = clamp(features.Y, desktop.Top, desktop.Height - form.Height);
  // The features give client sizes with a 100-pixel minimum. The frame is added to make an outer
  // size, e.g. width 50 with an 8-pixel frame gives 108.
  if (features.WidthSet) form.Width = std::max(features.Width, 100) + frame_width;
  if (features.HeightSet) form.Height = std::max(features.Height, 100) + frame_height;
  return form;
}

TChildForm::TChildForm(TNwChildFormSetup setup, QWidget* owner)
    : QWidget(owner, Qt::Window), FSetup(std::move(setup)) {
  setAttribute(Qt::WA_DeleteOnClose);
  // A popup never keeps the program running on its own.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle("Popup");
  resize(352, 256);
  Panel1 = new QWebEngineView(this);
  Panel1->setStyleSheet("background: white;");
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(Panel1);
}

TChildForm::~TChildForm() {
  // Emitted only when a page was made, so a form that never got one tells no one.
  if (FClientInitialized) emit PopupFormDestroyed();
}

bool TChildForm::CreateClientHandler(QWebEngineNewWindowRequest& request) {
  // One page per form; without a profile no page can be made, and false tells the caller the
  // request was not taken.
  if (FClientInitialized || !FSetup.Profile) return false;
  const QRect asked = request.requestedGeometry();
  FPopupFeatures = PopupFeaturesOf(asked.x(), asked.y(), asked.width(), asked.height());
  Chromium1 = new TNwExamPage(FSetup.Profile, FSetup.Trust, this);
  Chromium1->SetDialogGate(FSetup.DialogAllowed);
  connect(Chromium1, &QWebEnginePage::titleChanged, this, &TChildForm::Chromium1TitleChange);
  connect(Chromium1, &QWebEnginePage::newWindowRequested, this, &TChildForm::Chromium1BeforePopup);
  connect(Chromium1, &QWebEnginePage::windowCloseRequested, this,
          &TChildForm::Chromium1BeforeClose);
  // The request is opened in the new page, which has this form as its parent.
  request.openIn(Chromium1);
  Panel1->setPage(Chromium1);
  FClientInitialized = true;
  return true;
}

void TChildForm::ApplyPopupFeatures() {
  const QRect frame = frameGeometry();
  const QRect client = geometry();
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen, the bounds are computed against 1024×768 at the origin.
  const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const TNwBox bounds =
      PopupBounds({frame.x(), frame.y(), frame.width(), frame.height()},
                  frame.width() - client.width(), frame.height() - client.height(), FPopupFeatures,
                  {desktop.x(), desktop.y(), desktop.width(), desktop.height()});
  move(bounds.Left, bounds.Top);
  // bounds holds outer sizes, so the frame is subtracted again, because resize takes the client
  // size.
  resize(bounds.Width - (frame.width() - client.width()),
         bounds.Height - (frame.height() - client.height()));
}

void TChildForm::ShowPopupForm() {
  // Centred first, as the form is designed; the page's own wishes then apply.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  ApplyPopupFeatures();
  showMaximized();
  platform::DebugOutput("popup window shown");
}

void TChildForm::CloseDialogs() {
  if (Chromium1) Chromium1->CloseDialogs(nullptr);
}

void TChildForm::Chromium1TitleChange(const QString& title) {
  setWindowTitle(title);
}

void TChildForm::Chromium1BeforePopup(QWebEngineNewWindowRequest& request) {
  // No further window: each request is left unanswered, which cancels it.
  const std::string url = request.requestedUrl().toString().toStdString();
  platform::DebugOutput("popup of a popup refused: " + url);
  // A PDF aimed at a new window is still fetched, through the download callback with this popup's
  // page.
  if (IsPdfTarget(url) && FSetup.DownloadFile) FSetup.DownloadFile(url, Chromium1);
}

void TChildForm::Chromium1BeforeClose() {
  FCanClose = true;
  // Queued, so close runs after the engine's signal has returned rather than inside it.
  QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
}

void TChildForm::closeEvent(QCloseEvent* event) {
  // FCanClose is set only in Chromium1BeforeClose, so every close first passes through the
  // teardown below.
  if (FCanClose) {
    event->accept();
    return;
  }
  event->ignore();
  // A second close while the first one waits starts no second teardown.
  if (FClosing) return;
  FClosing = true;
  hide();
  if (!Chromium1) {
    Chromium1BeforeClose();
    return;
  }
  // The page goes first (once any dialog of it has returned); the form follows.
  auto close_page = [this] {
    Panel1->setPage(nullptr);
    Chromium1->deleteLater();
    Chromium1 = nullptr;
    Chromium1BeforeClose();
  };
  // When CloseDialogs returns false, close_page runs at once; otherwise it was handed over to run
  // after the dialogs return.
  if (!Chromium1->CloseDialogs(close_page)) close_page();
}

}  // namespace quorvex
