#include "TransferRequests.h"

namespace telefilo {

void BuildGetFileRequest(LinkState&, const QString&) {}
void BuildDeleteFileRequest(LinkState&, const QString&) {}
FirstPutPacket BuildFirstPutPacket(LinkState&, const QString&, uint32_t) { return {}; }
void BuildPutContinuation(LinkState&, std::span<const uint8_t>, bool) {}
QString ProposedUploadName(const QString& caption) { return caption; }
QString LongNameQuestionText(const QString&, const QString&) { return {}; }
bool IsSafeLocalName(const QString&) { return false; }
int32_t SizeTextValue(const QString&) { return 0; }

}  // namespace telefilo
