// The script methods of Bitmap elements (sizing, capture, colour conversion, pixel and palette access,
// zoom) and the modal dialog that "captureDialog" runs.
#pragma once

#include <string>
#include <vector>

class CUnit;

void RegisterBitmapMethods(CUnit* prototype);

// Runs a page as a modal dialog with an argument object and returns the dialog's return unit (null
// when none). The window framework installs the real one; until then the dialog answers from a queue.
using ModalDialogRunner = CUnit* (*)(const char* page, CUnit* argument);
void SetModalDialogRunner(ModalDialogRunner runner);
// The queue of the stand-in: each dialog shown takes the next answer (held until taken).
void QueueModalDialogAnswer(CUnit* answer);
// The pages the stand-in was asked to show, in order.
const std::vector<std::string>& ShownModalDialogs();
void ForgetModalDialogs();
