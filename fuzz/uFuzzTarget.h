// The readers under fuzzing. Each target takes any bytes as the file (or frame) a user or another program may hand
// the program, reads them through the program's own reader and checks what the reader promises: a result in its
// range, nothing kept after a refusal, and, where the format has a writer, a model that writes and reads back to
// itself. A broken promise is a TFuzzFailure; a crash, a hang or a sanitizer report ends the process.
//
// The same targets run in two places: the libFuzzer programs (fuzz/FuzzMain.cpp, one per target) and the replay
// test (tests/fuzz), which reads every seed of fuzz/corpus/<Name>/ through its target on every test run.
#pragma once

#include "platform/uModalRunner.h"

#include <QByteArray>
#include <QList>
#include <initializer_list>
#include <string>

struct TFuzzTarget {
    const char *Name;                    // the target and its corpus folder: fuzz/corpus/<Name>/
    void (*Setup)();                     // once per process, after the application object of Qt exists
    void (*Run)(const QByteArray &Input); // one input
    void (*Teardown)() = nullptr;         // before the application object of Qt ends (when set)
    // The longest input the libFuzzer program makes up (its -max_len unless the command line gives one), for a
    // reader whose cost grows with the input while a longer input reaches nothing new; 0 leaves it to libFuzzer.
    int MaxLength = 0;
    // libFuzzer options of the target (given the way the command line gives them, "-name=value"), each added unless
    // the command line sets the same option.
    std::initializer_list<const char *> Options = {};
};

// Every target, in the order the corpus replay reads them.
const QList<const TFuzzTarget *> &FuzzTargets();
const TFuzzTarget *FindFuzzTarget(const QString &Name);

// What a target found wrong with the reader.
struct TFuzzFailure {
    std::string What;
};

[[noreturn]] void FuzzFail(const char *What, const char *File, int Line);
#define FUZZ_CHECK(Condition) ((Condition) ? void(0) : FuzzFail(#Condition, __FILE__, __LINE__))

// Answers every dialog of a reader at once, as a user who declines: forms and file dialogs are cancelled, a notice
// is confirmed, a question answered "No", beeps are silent.
class TFuzzModalHandler : public IModalHandler {
public:
    int ShowModal(QDialog &) override { return mrCancel; }
    int Message(TMessageCall &Call) override;
    bool FileDialog(TFileDialogCall &) override { return false; }
    bool ColorDialog(TColorDialogCall &) override { return false; }
    void Beep(int) override {}
};

// The same user, counting the messages shown.
class TFuzzCountingDialogs : public TFuzzModalHandler {
public:
    int Message(TMessageCall &Call) override
    {
        ++Messages;
        return TFuzzModalHandler::Message(Call);
    }
    int Messages = 0;
};

// A folder of this process for the files the targets write, in memory where the system has a memory file system
// (removed at exit).
QString FuzzFolder();
// Writes the bytes to a file of that folder and answers its path.
QString WriteFuzzFile(const QString &Name, const QByteArray &Bytes);
// Whether the file holds just these bytes, read a piece at a time: a large input is compared without a second copy of
// it (each large block costs the sanitizer's allocator fresh pages).
bool FuzzFileHolds(const QString &Path, const QByteArray &Bytes);
