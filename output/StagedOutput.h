#pragma once
// The output of one encode, written beside its target under a passing name and moved into
// place only once it is complete, numbered part files (movie001.mpg, ...) included: an encode
// that fails or is cut short leaves the target as it was, never a truncated file in place of
// a good one. A pipe, or a target that exists and is no regular file (a link included), is
// written in place. A file replaced keeps its access rights. The target is the name as the
// person chose it: '\' is a character of the name, never a separator. A name too long to
// take the passing mark is shortened (same folder, same start, same extension).
#include <QString>

class CStagedOutput {
public:
    explicit CStagedOutput(const QString& target);
    // Removes what was written under the passing name, unless it was moved into place.
    ~CStagedOutput();
    CStagedOutput(const CStagedOutput&) = delete;
    CStagedOutput& operator=(const CStagedOutput&) = delete;

    const QString& GetTarget() const { return m_target; }
    // Where the encode writes: the passing name, or the target itself.
    const QString& GetWritePath() const { return m_write; }
    // Why no encode may write to the target (its file name is longer than its folder takes),
    // ready to show; empty when it may.
    QString GetRefusal() const;
    // Moves the file and its parts into place (nothing to do when written in place). False,
    // with the reason in *error when given, when a move failed or nothing was written under
    // the passing name.
    bool Commit(QString* error = nullptr);
    // After the encode's result (kEncodeDone, ...): a finished output is moved into place; a
    // cancelled one too, playing up to where it stopped, when no file was there and the
    // encode was stopped by the user (not abandoned with the window or the program) and had
    // written something; anything else is removed. False, with the reason, when a move failed
    // or a finished encode wrote nothing.
    bool Conclude(int encodeResult, bool abandoned, QString* error = nullptr);
    // The text with the passing name replaced by the target's (an engine's error text).
    QString ShowingTarget(const QString& text) const;

private:
    bool IsStaged() const { return m_write != m_target; }
    void RemoveStaged();

    QString m_target;
    QString m_write;
    bool m_targetExisted = false;
    int m_targetMode = -1; // access rights of the regular file replaced
    bool m_committed = false;
    bool m_nameTooLong = false;
};
