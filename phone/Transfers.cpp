#include "Transfers.h"

namespace telefilo {

TransferOutcome DownloadFiles(Link&, TransferUser&, const QList<TransferRow>&,
                              const std::optional<QString>&) {
  return {};
}

TransferOutcome UploadFiles(Link&, TransferUser&, const QList<TransferRow>&, const QString&) {
  return {};
}

TransferOutcome DeleteFiles(Link&, TransferUser&, const QList<TransferRow>&) { return {}; }

}  // namespace telefilo
