// The thread that started the program. Units, their reference counts and the script engine belong to
// it; worker threads only move bytes.
#pragma once

// True on the thread that ran the program's static initialisation (its main thread).
bool OnMainThread();
