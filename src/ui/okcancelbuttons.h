#pragma once

#include <functional>

class QDialog;
class QDialogButtonBox;
class QPushButton;
class TCaptions;

// The OK and Cancel buttons an editing dialog ends with: OK (_ok, the default button) runs
// _accept, which checks the entries and closes when they pass; Cancel rejects.
QDialogButtonBox* MakeOkCancelButtons(
    QDialog* _dialog, QPushButton* _ok, TCaptions& _captions, std::function<void()> _accept);
