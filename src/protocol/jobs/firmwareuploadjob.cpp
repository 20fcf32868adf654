// Sends a firmware image block by block, then its size and checksum, and
// waits while the module restarts into it.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "protocol/dataslot.h"
#include "protocol/firmwareblocks.h"
#include "protocol/jobs/jobs.h"

namespace {
const QString c_Sender = QStringLiteral("FirmwareUpload (DataSlot)");

class TFirmwareUploadJob : public TJobHandler
{
public:
    void Execute(TDataSlot& _slot, TJob& _job) override;

private:
    // The blocks; false when the module refused the first block or the job was cancelled.
    static bool SendBlocks(TDataSlot& _slot, const TJob& _job);
};

bool TFirmwareUploadJob::SendBlocks(TDataSlot& _slot, const TJob& _job)
{
    const bool waitingJob = _job.IsWaitingRequest;
    const QString& image = _job.Todo;
    const int length = int(image.size());
    const int blockLength = FirmwareBlockLength(_slot.ConnectionMode());
    int offset = 0;
    bool goingOn = true;
    // The module writes its flash after accepting a block; the next block must not come sooner.
    // The pause counts from the answer, so that the work between two blocks is done inside it.
    TDataSlot::Clock::time_point nextBlockDue = TDataSlot::Clock::now();
    while (offset < length && goingOn && !_slot.IsCancelled()) {
        const QString block = image.mid(offset, blockLength);
        const QString request = FirmwareBlockRequest(offset, block);
        if (!_slot.PauseUntil(nextBlockDue))
            break;
        QString reply;
        const TDataSlot::TRunStatus status = _slot.Run(waitingJob, request, reply, false, true);
        const bool accepted = status == TDataSlot::rsSuccess;
        if (accepted) {
            nextBlockDue = TDataSlot::Clock::now() + std::chrono::milliseconds(c_FirmwareBlockPauseMs);
            _slot.SetPosition(offset, _job.SilentMode);
            offset += int(block.size());
        }
        // After a lost link the module's page buffer is gone as well: its page goes again.
        const bool preempted = status == TDataSlot::rsPreempted || (!waitingJob && _slot.WaitingRequest());
        bool rewound = false;
        if ((!accepted || preempted) && offset > 0 && status != TDataSlot::rsCancelled) {
            const int from = FirmwareRewindOffset(offset);
            Log(ltDebug, c_Sender, QStringLiteral("Resend %1 -> %2").arg(from).arg(offset));
            offset = from;
            rewound = true;
        }
        goingOn = accepted || rewound || preempted;
        _slot.Pause(waitingJob);
    }
    // The size follows the last block no sooner than another block would have.
    return goingOn && offset >= length && _slot.PauseUntil(nextBlockDue);
}

void TFirmwareUploadJob::Execute(TDataSlot& _slot, TJob& _job)
{
    const bool waitingJob = _job.IsWaitingRequest;
    const QString& image = _job.Todo;
    _slot.SetProgress(tmWrite, _job.ProgressbarText, _job.SilentMode, true, 0, int(image.size()));
    Log(ltInfo, c_Sender, QStringLiteral("Upload new firmware.."));

    // An empty or broken image never reaches the module's flash.
    bool succeeded = !image.isEmpty() && image.size() % 2 == 0;
    if (!succeeded)
        Log(ltError, c_Sender, QStringLiteral("No firmware image of whole bytes to upload"));
    succeeded = succeeded && SendBlocks(_slot, _job);
    QString reply;
    if (succeeded && !_slot.IsCancelled()) {
        Log(ltInfo, c_Sender, QStringLiteral("Send size.."));
        succeeded
            = _slot.Run(waitingJob, FirmwareSizeRequest(image), reply, false, true) == TDataSlot::rsSuccess;
    }
    if (succeeded && !_slot.IsCancelled()) {
        Log(ltInfo, c_Sender, QStringLiteral("Send CRC.."));
        succeeded = _slot.Run(waitingJob, FirmwareChecksumRequest(image), reply, false, true)
            == TDataSlot::rsSuccess;
    }

    const bool cancelled = _slot.IsCancelled();
    if (cancelled) {
        Log(ltInfo, c_Sender, QStringLiteral("Canceled."));
        succeeded = false;
    } else if (!succeeded) {
        Log(ltError, c_Sender, QStringLiteral("Failed."));
        if (!_job.SilentMode) {
            _slot.ClearProgress(false);
            _slot.SetFailureMessage(Tr(Texts::WritingFailure));
        }
    } else {
        Log(ltInfo, c_Sender, QStringLiteral("Success."));
        Log(ltDebug, c_Sender, QStringLiteral("Show init progressbar"));
        _slot.SetProgress(tmInitialize2, Tr(Texts::ApplyFirmwareUpdate), _job.SilentMode, false, 0, 0);
        Log(ltInfo, c_Sender, QStringLiteral("Waiting for restrat.."));
        const bool restarted = _slot.WaitLinkLost(std::chrono::milliseconds(c_FirmwareRestartWaitMs));
        Log(ltInfo, c_Sender,
            restarted ? QStringLiteral("Finished.")
                      : QStringLiteral("Finished. The module did not restart within the wait."));
    }
    _slot.Finish(_job, succeeded, QString(), false);
}
} // namespace

std::unique_ptr<TJobHandler> MakeFirmwareUploadJob()
{
    return std::make_unique<TFirmwareUploadJob>();
}
