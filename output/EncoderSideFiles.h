#pragma once
// The work files of one external encode, beside its output: "<lead>.enc-XXXXXX" followed by
// ".ovs" (the empty stub the encoder's frame-serving plug-in opens; the channel is named
// after it), ".tbe" (the job) and ".MPV" (the video the encoder writes for the multiplexer).
// <lead> is the start of the output's file name, at most kLeadBytes bytes, so the names stay
// short and recognisable whatever the output is called, and XXXXXX makes them unique.
//
// The stub is held locked for as long as the encode runs. A stub that nobody holds belongs
// to an encode whose program ended without cleaning up (it was killed): SweepStale removes
// it with its job and video.
#include <QString>

class CEncoderSideFiles {
public:
    static constexpr int kLeadBytes = 40;

    CEncoderSideFiles() = default;
    // Removes the job, the video (unless kept) and the stub, in that order.
    ~CEncoderSideFiles();
    CEncoderSideFiles(const CEncoderSideFiles&) = delete;
    CEncoderSideFiles& operator=(const CEncoderSideFiles&) = delete;

    // Creates and locks the stub in the folder of `output`; false when it cannot be made.
    bool Create(const QString& output);
    bool IsCreated() const { return m_lock >= 0; }
    QString Stub() const { return m_stem + QStringLiteral(".ovs"); }
    QString Job() const { return m_stem + QStringLiteral(".tbe"); }
    QString Video() const { return m_stem + QStringLiteral(".MPV"); }
    // The video outlives the encode (a multiplexing that failed leaves it to the user).
    void KeepVideo() { m_keepVideo = true; }

    // The start of an output's file name that the side names keep: its name without the
    // extension, cut to kLeadBytes bytes of UTF-8 on a character boundary.
    static QString Lead(const QString& output);
    // Removes the side files in the folder whose stub nobody holds; the number of stubs removed.
    static int SweepStale(const QString& folder);

private:
    QString m_stem;
    int m_lock = -1;
    bool m_keepVideo = false;
};
