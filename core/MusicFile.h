#pragma once
// A piece of sound in the project: an audio file with a start, a play length and fade
// times, all in seconds; an empty path stands for silence of the stored length. The
// music file is also an audio source delivering only its trimmed range, faded.
#include "core/ClassRegistry.h"
#include "media/AudioSrc.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <memory>

class CArchive;
class CAnyAudioDec;

class CMusicFile : public CObject {
public:
    static const CRuntimeClass classCMusicFile;

    // The audio source over its music file. Positions count from the trimmed start.
    class XAudioSrc : public IAudioSrc {
    public:
        explicit XAudioSrc(CMusicFile& owner);
        ~XAudioSrc() override;

        int Open() override;
        void Close() override;
        int GetRate() override;
        int GetChannels() override;
        int GetBits() override;
        int64_t GetLength() override;
        int64_t Seek(int64_t offset, int origin) override;
        int64_t GetPosition() override { return m_pos - m_startFrame; }
        uint8_t* Read(int* frames) override;

        // Takes the file format and frame count learned by another source.
        void CopyFormat(const XAudioSrc& other);
        // Length of the whole file in seconds; 0 while the file was never opened.
        double GetFileLength() const;
        int GetFileRate() const { return m_fileRate; }

    private:
        void ApplyFades(uint8_t* block, int frames, int64_t first);

        CMusicFile& m_owner;
        std::unique_ptr<CAnyAudioDec> m_decoder; // only while open with a path
        CAudioBlock m_silence;
        int m_silenceBits = 0; // sample width the silence block was filled for
        int64_t m_playFrames = 0;
        int64_t m_startFrame = 0;
        int64_t m_pos = 0; // absolute frame in the file
        int m_fileRate = 0;
        int m_fileChannels = 0;
        int m_fileBits = 0;
        int64_t m_fileFrames = 0;
    };

    CMusicFile();
    explicit CMusicFile(const QString& path);
    CMusicFile(const CMusicFile& other);
    CMusicFile& operator=(const CMusicFile& other);
    ~CMusicFile() override;

    const CRuntimeClass* GetRuntimeClass() const override { return &classCMusicFile; }
    // Path, start, length, fade-in, fade-out; start and length from version 15, fades
    // from 18. A file that does not open is kept with its path.
    void Serialize(CArchive& ar) override;

    // Closes the source; copies path, trim, fades, valid flag and the file format.
    void CopyFrom(const CMusicFile& other);
    // Sets the path (clear: start, length and fades become 0) and probes the file. An
    // empty path is valid silence of 60 seconds.
    void SetPath(const QString& path, bool clear);
    const QString& GetPath() const { return m_path; }
    bool IsEmpty() const { return m_path.isEmpty(); }
    bool IsValid() const { return m_bValid != 0; }
    QString GetFileName() const;
    const QString& GetErrorText() const { return m_errorText; }

    void GetTrim(double* start, double* length) const;
    // Cuts the length at the end of the file when it is known.
    void SetTrim(double start, double length);
    // Stores the play length as given (the length of a silence).
    void SetLength(double seconds) { m_length = seconds; }
    double GetFade(bool fadeIn) const { return fadeIn ? m_fadeIn : m_fadeOut; }
    void SetFade(bool fadeIn, double seconds);
    // The stored length, or the natural length when it is 0.
    double GetLength() const;
    // The file's length for a path; the stored length for silence.
    double GetNaturalLength() const;
    bool IsTrimmed() const;
    // Old path -> new path: takes a non-empty replacement of this path, keeping the trim.
    void ApplyReplacement(const QMap<QString, QString>& replacements);
    // Sets the trim to the file's audible range ("AudioTrim" threshold); 1 when changed.
    int TrimSilence();

    IAudioSrc& GetAudioSrc() { return m_audio; }

    // Index of the first (forward) or last audible frame of the block, or -1.
    static int FindSignalFrame(const uint8_t* block, int frames, int channels, int bits, bool forward);

private:
    QString m_path;
    double m_start = 0.0;
    double m_length = 0.0;
    double m_fadeIn = 0.0;
    double m_fadeOut = 0.0;
    int m_bValid = 0;
    QString m_errorText;
    XAudioSrc m_audio;
};
