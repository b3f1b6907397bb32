#pragma once
// Sound file decoders and the silent source. Three decoders share FFmpeg underneath and
// keep their own rules: the sound-file and MPEG decoders deliver the file's own format, the
// movie decoder converts to the format asked with SetFormat. CAnyAudioDec chooses by the
// file's extension.

#include "media/AudioFfReader.h"
#include "media/AudioSrc.h"

#include <QString>

class CAudioDec : public IAudioSrc {
public:
    CAudioDec() : IAudioSrc(44100, 2, 16) {}
    // Stores the path and opens.
    virtual int OpenFile(const QString& path);
    const QString& GetPath() const { return m_path; }

protected:
    QString m_path;
};

// Common body of the FFmpeg-backed decoders: seeks clamp to [0, length - 1].
class CFfAudioDecBase : public CAudioDec {
public:
    ~CFfAudioDecBase() override;
    int Open() override;
    void Close() override;
    int GetRate() override;
    int GetChannels() override;
    int GetBits() override;
    int64_t GetLength() override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return m_pos; }
    uint8_t* Read(int* frames) override;

protected:
    // Opens the reader; returns success. Derived classes add their own rules.
    bool OpenReader();
    // Where Read should deliver: true when the reader is to follow SetFormat.
    virtual bool ConvertsFormat() const { return false; }
    int64_t ClampTarget(int64_t offset, int origin) const;
    bool SyncReader();

    CFfAudioReader m_reader;
    int m_fileRate = 0;
    int m_fileChannels = 0;
    int m_fileBits = 0;
    int64_t m_length = 0;
    int64_t m_pos = 0;
    CAudioBlock m_block;
};

// Sound files (WAV, MP3, AAC, Ogg, FLAC and whatever else is neither a movie nor MPEG).
class CMclAudioDec : public CFfAudioDecBase {
public:
    int Open() override;
};

// MPEG program streams and MPEG audio. Remembers when a file held other streams but no
// sound, so that the sound-file decoder may try it.
class CMcAudioDec : public CFfAudioDecBase {
public:
    int Open() override;
    void Close() override;
    int64_t Seek(int64_t offset, int origin) override;
    bool HasOtherStreamsNoSound() const { return m_otherNoSound; }

private:
    bool m_otherNoSound = false;
};

// Movies (mov, mp4, m4v, 3gp): converts to the requested rate and bits; channels are the
// file's where the movie environment extracts sound, else the requested ones. Length =
// requested rate x sound duration. Opens only while the movie environment is available.
class CQtAudioDec : public CFfAudioDecBase {
public:
    CQtAudioDec();
    int Open() override;
    void SetFormat(int rate, int channels, int bits) override;
    int GetRate() override;
    int GetChannels() override;
    int GetBits() override;

protected:
    bool ConvertsFormat() const override { return true; }

private:
    int OutChannels() const;

    bool m_extraction;
    double m_seconds = 0.0;
};

class CAnyAudioDec : public CAudioDec {
public:
    CAnyAudioDec();
    int OpenFile(const QString& path) override;

    int Open() override { return m_cur->Open(); }
    void Close() override { m_cur->Close(); }
    void SetFormat(int rate, int channels, int bits) override { m_cur->SetFormat(rate, channels, bits); }
    int GetRate() override { return m_cur->GetRate(); }
    int GetChannels() override { return m_cur->GetChannels(); }
    int GetBits() override { return m_cur->GetBits(); }
    int64_t GetLength() override { return m_cur->GetLength(); }
    int64_t Seek(int64_t offset, int origin) override { return m_cur->Seek(offset, origin); }
    int64_t GetPosition() override { return m_cur->GetPosition(); }
    uint8_t* Read(int* frames) override { return m_cur->Read(frames); }

private:
    CMclAudioDec m_mcl;
    CQtAudioDec m_qt;
    CMcAudioDec m_mc;
    CAudioDec* m_cur;
};

// Silence of a given length; seeks clamp to [0, length].
class CAudioSilence : public IAudioSrc {
public:
    explicit CAudioSilence(int64_t length = 0) : IAudioSrc(44100, 2, 16), m_length(length) {}
    int Open() override { return 1; }
    void Close() override { m_block.Free(); }
    int64_t GetLength() override { return m_length; }
    void SetLength(int64_t length) { m_length = length; }
    int64_t Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return m_pos; }
    uint8_t* Read(int* frames) override;

private:
    int64_t m_length;
    int64_t m_pos = 0;
    CAudioBlock m_block;
    int m_filledBits = 0; // sample width the block was filled for
};
