// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPointer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "BackgroundReads.h"
#include "BluetoothLink.h"
#include "BluetoothPhones.h"
#include "DragData.h"
#include "DragDropTree.h"
#include "FolderListing.h"
#include "FolderReading.h"
#include "Link.h"
#include "LinkUser.h"
#include "LocalPaths.h"
#include "LocalRoots.h"
#include "MessageSeam.h"
#include "MotorolaPortsNotifier.h"
#include "PhoneLinkUser.h"
#include "PhoneThread.h"
#include "PortMapRoots.h"
#include "ProgressForm.h"
#include "SafeRename.h"
#include "SplashForm.h"
#include "TransferUser.h"
#include "Transfers.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QSettings;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidgetAction;

namespace telefilo {

class PaneSplitter;
class ReportListView;
class WrappingBar;

// The main window: the local folder tree on the left, the local file list at
// the upper right, the phone's file list at the lower right, the main bar
// with the port and connection commands, a toolbar and a context menu for
// each list. Every command is one QAction shown on its bar and, for the list
// commands, in its list's context menu, so one enabled flag serves every place.
//
// Its files, by purpose: MainForm.cpp (construction, panes and controls),
// MainFormCommands.cpp (commands, bars, menus), MainFormStates.cpp (command
// states), MainFormPhone.cpp (phone commands), MainFormLocal.cpp (local
// commands), MainFormTransfer.cpp (download, upload, delete),
// MainFormDragDrop.cpp (drag and drop between the lists),
// MainFormMessages.cpp (message seam and link user),
// MainFormLifecycle.cpp (first show and shutdown), MainFormPorts.cpp (the
// port list, its watcher and "Open port"), MainFormStatus.cpp (the status
// bar), MainFormSettings.cpp (what the window remembers between runs).
class TMainForm : public QMainWindow, public TransferUser {
  Q_OBJECT

 public:
  // The size of the client area at design time.
  static constexpr int kDesignClientWidth = 732;
  static constexpr int kDesignClientHeight = 491;
  // The height of the main bar and of the lists' toolbar docks.
  static constexpr int kBarHeight = 26;

  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  Link& link() { return link_; }
  // A phone command runs on the phone thread (or waits to).
  bool PhoneBusy() const { return phone_.Busy(); }
  // What marks phone rows dragged from this window (MainFormDragDrop.cpp).
  QByteArray DragOrigin() const;
  // The shutdown's steps have all run; the window is closing for good.
  bool ShutdownDone() const { return closed_; }

  // The other two windows of the program; either may be null (tests).
  void SetProgressForm(TProgressForm* form);
  TProgressForm* ProgressForm() const { return progressForm_; }
  void SetSplashForm(TSplashForm* form) { splashForm_ = form; }

  // --- Messages: every message box of the program goes through here.
  QMessageBox::StandardButton MessageBox(const MessageBoxRequest& request);
  // Replaces the real boxes (tests); an empty handler restores them.
  void SetMessageBoxHandler(MessageBoxHandler handler) { messageHandler_ = std::move(handler); }
  // A command-level failure: owned by the application, caption "Telefilo",
  // error icon, OK.
  void ShowCommandMessage(const QString& text) override;
  // A command-level question with Yes and No; true for Yes.
  bool AskCommandQuestion(const QString& text);
  // A line of text the user types; nothing when the user cancelled.
  std::optional<QString> AskText(const TextRequest& request);
  // Replaces the real text box (tests); an empty handler restores it.
  void SetTextInputHandler(TextInputHandler handler) { textHandler_ = std::move(handler); }

  // LinkUser.
  void ShowLinkMessage(const QString& text) override;
  void ProcessMessages() override;

  // --- Handlers.
  // A port list arrives from the watcher; ok is false when the ports
  // cannot be read.
  void _NotifyEvent(bool ok, const QList<ModemPort>& ports);
  void btn_OpenPortClick();
  void btn_OBEX_ConnectClick();
  void btn_OBEX_DisconnectClick();
  void btn_GotoRootClick();
  void btn_GotoParentClick();
  void btn_RefreshClick();
  void LVDblClick();
  void btn_DownloadFileClick();
  void btn_DeleteFileClick();
  void btn_UploadFileClick();
  void btn_NewFolderClick();
  // The tree's current folder, whole, into the phone's current folder.
  void act_UploadFolderClick();
  void btn_OpenFileClick();
  void btn_RefreshLocalClick();
  void btn_RenameFileClick();
  void btn_CloseClick();

  void LVChange();
  void FilesViewChange();
  void FilesViewContextPopup(const QPoint& position);
  void LVContextPopup(const QPoint& position);
  void TVContextPopup(const QPoint& position);

  // Start-up work of the first show.
  void FormShow();
  // Shutdown; runs when the window is asked to close.
  void FormClose();

  // The button commands in the order of the command table (COM_Ports aside).
  QList<QAction*> Commands() const;

  // --- Controls.
  WrappingBar* MainMenuBar = nullptr;  // "Main menu"
  QToolBar* PhoneToolBar = nullptr;    // "Phone toolbar"
  QToolBar* LocalToolBar = nullptr;    // "Local toolbar"
  PaneSplitter* Splitter1 = nullptr;   // between the left pane and the rest
  PaneSplitter* Splitter2 = nullptr;   // between the local pane and the phone pane
  QWidget* Panel5 = nullptr;           // left pane
  QWidget* Panel4 = nullptr;           // inside Panel5: Label10, Edit2, TV
  QWidget* Panel3 = nullptr;           // local pane
  QWidget* Panel1 = nullptr;           // phone pane
  QLabel* Label10 = nullptr;
  QLineEdit* Edit2 = nullptr;
  DragDropTree* TV = nullptr;
  ReportListView* FilesView = nullptr;
  ReportListView* LV = nullptr;

  // --- Commands.
  QWidget* COM_PortsBox = nullptr;  // the caption label and the box
  QLabel* COM_PortsLabel = nullptr;
  QComboBox* COM_Ports = nullptr;
  QAction* btn_OpenPort = nullptr;
  QAction* btn_OBEX_Connect = nullptr;
  QAction* btn_OBEX_Disconnect = nullptr;
  QAction* btn_GotoRoot = nullptr;
  QAction* btn_GotoParent = nullptr;
  QAction* btn_Refresh = nullptr;
  QAction* btn_DownloadFile = nullptr;
  QAction* btn_DeleteFile = nullptr;
  QAction* btn_OpenFile = nullptr;
  QAction* btn_RefreshLocal = nullptr;
  QAction* btn_RenameFile = nullptr;
  QAction* btn_UploadFile = nullptr;
  QAction* btn_NewFolder = nullptr;
  QAction* btn_Close = nullptr;
  QAction* act_UploadFolder = nullptr;  // the tree's menu: its folder to the phone

  QMenu* LocalPopupMenu = nullptr;
  QMenu* RemotePopupMenu = nullptr;
  QMenu* TreePopupMenu = nullptr;

  // --- Menu bar: the same commands as the bars, and Help > About.
  QMenuBar* MainMenu = nullptr;
  QMenu* FileMenu = nullptr;
  QMenu* PhoneMenu = nullptr;
  QMenu* LocalMenu = nullptr;
  QMenu* HelpMenu = nullptr;
  QAction* act_About = nullptr;
  QAction* act_AllFiles = nullptr;  // the local list shows every file, not media alone
  // The About box's text: name, version, licence, address and contact.
  static QString AboutText();
  void ShowAbout();

  // --- Status bar (MainFormStatus.cpp): port, model and connection; the
  // phone's current folder; the last batch or why the phone disconnected.
  QLabel* StatusConnection = nullptr;
  QLabel* StatusPhoneFolder = nullptr;
  QLabel* StatusNote = nullptr;
  // The phone's current folder as a path from its root ("/Pictures/Camera").
  QString RemotePath() const;

  // --- Settings (MainFormSettings.cpp). The window remembers its geometry,
  // splitters, column widths, the last local folder and the last port in
  // the file at `path`; without one it remembers nothing (tests). Reads the
  // file at once; call before the first show.
  void UseSettingsFile(const QString& path);
  // Writes what the window remembers; runs at shutdown.
  void SaveSettings();
  // The local folder the tree is to open at start, if any.
  QString RestoredLocalFolder() const { return restoredLocalFolder_; }

  // --- Local browser (MainFormLocal.cpp, MainFormLocalFiles.cpp).
  // A folder node of TV holds its TDirName and its two image indices here.
  static constexpr int kDirNameRole = Qt::UserRole;
  static constexpr int kNodeImageRole = Qt::UserRole + 1;
  static constexpr int kNodeSelectedImageRole = Qt::UserRole + 2;
  // A row of FilesView holds its file's name as the folder holds it here:
  // the commands find the file by these bytes, never by the caption.
  static constexpr int kRawNameRole = Qt::UserRole + 5;
  // A row of LV holds the time the phone listed for its file here, as listed.
  static constexpr int kListedTimeRole = Qt::UserRole + 6;
  // Folders are read off the window's thread; a read that takes longer than
  // this shows "Reading..." where its result will go.
  static constexpr int kReadingDelayMs = 300;
  // The folder the file list shows, which is the current node's: what the
  // local commands act on. Empty when no node is current.
  QString CurrentLocalFolder() const;
  // The same folder in the file system's bytes.
  QByteArray CurrentLocalFolderRaw() const { return listFolderRaw_; }
  // Lists the current folder's media files again (after a download).
  void RebuildLocalFileList();
  // A node was expanded: its sub-folders are read again. Its children go at
  // once; a current node among them hands over to this node.
  void TVExpanding(QTreeWidgetItem* node);
  // The path box and the file list show `node`'s folder (none: both empty);
  // the list fills as the folder's read reports.
  void TVChange(QTreeWidgetItem* node);
  // Whether a read of the roots, of the list's folder or of an expanded
  // node's sub-folders has more to report, a node's re-read waits for the
  // tree to be done with it, or an Open or Rename still runs.
  bool LocalReadsPending() const;
  // How many of those reads are still under way, wanted or not.
  int LocalReadsRunning() const {
    return rootReads_.Running() + folderReads_.Running() + fileReads_.Running();
  }
  // The notice over the file list while its folder takes long to read.
  QLabel* ReadingLabel = nullptr;
  // The path box follows the width of the left pane.
  void Panel4Resize();
  // A caption edit of `row` was committed with `text`: renames the file;
  // `text` goes back to the old caption when the rename is refused.
  void FilesViewEdited(QTreeWidgetItem* row, QString& text);
  // The desktop's small icon for a file; a null icon when it has none.
  static QIcon ShellSmallIcon(const QString& path);
  // Where the disk roots come from; by default this machine's local disks.
  void SetDiskRootsSource(std::function<QStringList()> source) {
    diskRootsSource_ = std::move(source);
  }
  // A folder of the caller's own that the tree shows as its documents root
  // instead of the user's documents folder, and starts on (telefilo-demo's
  // files to upload); set before the first show.
  void SetDocumentsFolder(const QString& folder) { documentsFolder_ = folder; }
  // The file list's icons, one per file type, indexed by the rows.
  QList<QIcon> Shell_ImageList;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // No bar can be hidden or customised: no menu of the bars.
  QMenu* createPopupMenu() override { return nullptr; }

 private:
  using Handler = void (TMainForm::*)();

  void BuildLayout();
  void BuildCommands();
  void BuildBars();
  void BuildMenus();
  void ConnectControls();
  // The lists' keys (MainFormKeys.cpp).
  void BuildKeys();
  // What each list lets be dragged from it and dropped on it (MainFormDragDrop.cpp).
  void BuildDragDrop();

  QAction* MakeCommand(const char* name, const QString& caption, int image, bool enabled,
                       Handler handler, bool phoneCommand);
  void RunCommand(Handler handler);
  void RunPhoneCommand(Handler handler);

  void SetPortBoxEnabled(bool enabled);
  void BuildMenuBar();
  void BuildStatusBar();
  void UpdateStatus();
  void SetStatusNote(const QString& text);
  // Follows a move of the phone's current folder that the phone accepted.
  void TrackRemoteFolder(const QString& name);
  void ShowConnected();
  void ShowDisconnected();
  void FillRemoteList(const QList<RemoteRow>& rows);
  void EnterRemoteFolder(const QString& name);
  void CentreOnScreen();

  void BuildLocalRoots();
  void StartPortWatcher();
  void StopPortWatcher();

  // --- Port list (MainFormPorts.cpp).
 public:
  // Where the port list is read; set before the first show.
  void SetPortMapRoots(const PortMapRoots& roots);
  // The running port watcher, or null (before the first show, after closing).
  const PortWatcher* Watcher() const { return portWatcher_.get(); }
  // The bus where BlueZ lists the paired phones: empty for the system bus.
  // Set before the first show.
  void SetBluetoothBus(const QString& address) { bluetoothBus_ = address; }
  // What connects a Bluetooth entry's phone; it runs on a thread of its own.
  void SetBluetoothConnector(BluetoothConnector connector) {
    bluetoothConnector_ = std::move(connector);
  }
  // The paired phones' watcher, or null (before the first show, after closing).
  const BluetoothPhoneWatcher* PhoneWatcher() const { return bluetoothWatcher_; }
  // Whether "Open port" is connecting a Bluetooth phone.
  bool OpeningBluetooth() const { return openingBluetooth_; }

 private:
  // Refills the port box from the ports and the paired phones;
  // `portListArrived`: the port watcher handed over a list.
  void FillPortBox(bool portListArrived);
  void OpenBluetoothPort(const QString& port);
  void BluetoothPortOpened(const QString& address, const BluetoothConnection& connection);

  PortMapRoots portMapRoots_;
  std::unique_ptr<PortWatcher> portWatcher_;
  QString bluetoothBus_;
  BluetoothConnector bluetoothConnector_ = [](const BluetoothTarget& target,
                                              const std::atomic<bool>& stop) {
    return ConnectBluetooth(target, &stop);
  };
  BluetoothPhoneWatcher* bluetoothWatcher_ = nullptr;  // a child of the window
  QStringList ttyPorts_;
  QList<BluetoothPhone> bluetoothPhones_;
  bool openingBluetooth_ = false;
  // The connect of a Bluetooth phone; the window asks it to stop and waits
  // for it when it closes, so that it never outlives the window.
  std::thread bluetoothOpener_;
  std::atomic<bool> stopOpening_{false};
  // Asks the connect to stop and waits until it has ended.
  void EndBluetoothOpener();
  // The box's key of a port: a Bluetooth port's entry has no channel.
  static QString PortBoxKey(const QString& port);
  // --- End of the port list.
  // --- The lost far side and close-as-cancel (MainFormLinkLoss.cpp).
  // Runs `job` on the phone thread as a phone command, then `done` on the
  // UI thread; an error the job threw is reported there, and a port that
  // closed itself under it leaves the window in the state of an offered,
  // unopened port. Ignored while another phone command runs.
  void RunPhoneJob(std::function<void()> job, std::function<void()> done = {});
  // What every phone command's end looks after.
  void PhoneJobEnded(std::exception_ptr error, const std::function<void()>& done);
  bool phoneJobFailed_ = false;  // the phone command that is ending threw
  void ShowPortLost();
  // A close while a phone command runs cancels it; true when one runs.
  bool CancelForClose();

  // The phone thread's way to this window; then the link it works with, and
  // the thread itself, which ends first.
  PhoneLinkUser phoneUser_;
  Link link_;
  PhoneThread phone_;
  QPointer<TProgressForm> progressForm_;
  QPointer<TSplashForm> splashForm_;
  MessageBoxHandler messageHandler_;
  TextInputHandler textHandler_;
  bool firstShowDone_ = false;
  bool closing_ = false;        // FormClose is running
  bool closed_ = false;         // FormClose has run
  bool closeDeferred_ = false;  // a close came while a phone command or the start-up ran
  bool startingUp_ = false;     // the first show's start-up work is running

  // Local browser.
  void ConnectLocalBrowser();
  static QTreeWidgetItem* MakeFolderNode(const QString& caption, const TDirName& dir, int image,
                                         int selectedImage);
  // The user's roots go first, the disks after them, whichever comes first.
  void AddRoots(const QList<LocalRoot>& roots, bool userRoots);
  void AddSubFolders(QTreeWidgetItem* node, const QList<LocalFolder>& folders);
  // Makes `node` the one the sub-folder read `serial` reports late folders to.
  void NoteLateTarget(QTreeWidgetItem* node, quint64 serial);
  // A sub-folder found by a link whose follow ended after the read of the
  // node's folder `dir`: it joins the tree if the node still shows that folder.
  void AddLateSubFolders(quint64 serial, const QByteArray& dir, const QList<LocalFolder>& folders);
  void SubFoldersRead(QTreeWidgetItem* node);
  // Reads `node`'s sub-folders again to add the new ones, as an expansion
  // reads them; a node not expanded gets its expand button back instead.
  void RereadSubFolders(QTreeWidgetItem* node);
  // Starts the read of `node`'s sub-folders into its children.
  void StartSubFolderRead(QTreeWidgetItem* node);
  // Drops the reads of every node below `node`, which is about to lose them.
  void ForgetReadsBelow(QTreeWidgetItem* node);
  void ForgetPlaceholderRead(QTreeWidgetItem* node);
  // Rows for `files` of `folder`; `late` ones (found by a link whose follow
  // ended after the read) only if the list still shows that folder and has
  // no row for them yet.
  void AddFileRows(const QString& folder, const QByteArray& rawFolder,
                   const QList<LocalFile>& files, bool late = false);
  // The list's row for the file `rawName`, or null.
  QTreeWidgetItem* RowByRawName(const QByteArray& rawName) const;
  // The name of the file a list row stands for, as the folder holds it.
  static QByteArray RawNameOf(const QTreeWidgetItem* row);
  // Runs `work` off the window's thread; `done` hears its result here.
  template <typename Result>
  void RunLocalJob(std::function<Result()> work, std::function<void(const Result&)> done);
  void FileOpenChecked(const QByteArray& path, const QString& name, quint32 check);
  void FileRenamed(const QByteArray& folder, const QByteArray& oldName, const QString& newName,
                   RenameOutcome outcome);
  void ShowReading(bool shown);
  int ShellIconIndex(const QString& path);
  void ShowLocalPath(QTreeWidgetItem* node);
  bool eventFilter(QObject* watched, QEvent* event) override;
  std::function<QStringList()> diskRootsSource_;
  QString documentsFolder_;
  QHash<QString, int> shellIconIndex_;  // file type -> index in Shell_ImageList
  using RootReads = ReadQueue<QList<LocalRoot>>;
  using FolderReads = ReadQueue<QList<LocalFolder>>;
  using FileReads = ReadQueue<QList<LocalFile>>;
  RootReads rootReads_;
  FolderReads folderReads_;
  FileReads fileReads_;
  ReadTicket userRootsRead_;
  ReadTicket diskRootsRead_;
  bool userRootsIn_ = false;
  bool userMovedInTree_ = false;  // a click or key in the tree
  bool diskRootsIn_ = false;
  ReadTicket listRead_;
  QString listFolder_;        // the folder whose files the list shows
  QByteArray listFolderRaw_;  // the same in the file system's bytes
  int localJobs_ = 0;         // Opens and Renames under way
  QTimer* readingTimer_ = nullptr;
  // The sub-folder read of each expanded node; a node's entry goes with it.
  struct NodeRead {
    ReadTicket ticket;
    quint64 serial = 0;
  };
  std::map<QTreeWidgetItem*, NodeRead> nodeReads_;
  quint64 nodeReadSerial_ = 0;
  // The node each sub-folder read reports late folders to, by the read's
  // serial; kept on the window's thread only.
  std::map<quint64, QPersistentModelIndex> lateTargets_;
  int reReadsDue_ = 0;  // expansions whose re-read is queued until the tree is done
  FolderNameOrder folderOrder_;
  // Opens the remembered local folder once the roots are in; a folder that
  // is gone or does not answer is given up quietly.
  void OpenRestoredLocalFolder();
  void WalkToRestoredFolder(QTreeWidgetItem* node);
  bool restoreWalkStarted_ = false;
  QPersistentModelIndex restoreStart_;  // the current node when the walk began
  QPersistentModelIndex restoreWalk_;   // the node whose read the walk waits for

  // Status and settings.
  QStringList remotePath_;  // the phone's current folder, from its root
  QString settingsPath_;
  QString restoredLocalFolder_;
  QString restoredPort_;
  bool geometryRestored_ = false;

  // --- Transfers: download, upload, delete (MainFormTransfer.cpp).
 public:
  // Whether the progress window is on screen (a transfer runs).
  bool ProgressShown() const;

  // TransferUser: the questions, the batch in the progress window, the
  // phone list.
  bool AskQuestion(TransferQuestion question, const QString& text) override;
  ReplaceAnswer AskReplace(const QString& name, bool onPhone, const QString& text) override;
  void BatchStarted(const QString& operation, int files, qint64 bytes) override;
  void BatchCounted(int files, qint64 bytes) override;
  void FileStarted(const QString& name, const QString& sizeText, qint64 size) override;
  void FileProgress(qint64 fileDone, qint64 batchDone, qint64 lineBytes) override;
  void FileFinished(FileOutcome outcome, qint64 batchDone) override;
  void BatchFinished(const TransferOutcome& outcome) override;
  void Disconnected() override;
  void RemoteRowDeleted(int index) override;
  void RemoteListRefreshed(const QList<RemoteRow>& rows) override;

 private:
  // After a batch: one message with why the session ended, if it had to,
  // and the files it did not move (`notDoneText` leads their names).
  // `batch` names it in the status bar's summary.
  void ReportBatchEnd(const QString& batch, const TransferOutcome& outcome,
                      const QString& notDoneText);

  // Downloads the selected phone rows `rows` into the local folder `folder`
  // (`rawFolder` its bytes; nothing chosen: both empty); `node` is the
  // tree's node of that folder, whose sub-folders are read again after
  // folders came.
  void DownloadInto(const QList<TransferRow>& rows, const QString& folder,
                    const QByteArray& rawFolder, const QPersistentModelIndex& node);
  // Sends local files and folders into the phone's current folder, each
  // from its path (the file system's bytes); a folder with the files the
  // "All files" toggle shows.
  void UploadItems(const LocalItems& items);
  // The selected phone rows, top to bottom.
  QList<TransferRow> SelectedPhoneRows() const;
  // After a batch that left the phone's current folder unknown: the
  // phone's root, listed, as the window's idea of it.
  void RecoverPhoneFolder(const TransferOutcome& outcome);
  // A drop runs once the drag has ended, as a phone command.
  void RunDropped(std::function<void()> command);

  bool downloadBatch_ = false;  // the batch in the progress window is a download
  // The phone rows handed to the running delete, by their index there.
  QList<QTreeWidgetItem*> deleteRows_;

  // What the local browser's threads hand back; last, so nothing reaches a
  // window half gone.
  Mailbox localMail_;
};

}  // namespace telefilo
