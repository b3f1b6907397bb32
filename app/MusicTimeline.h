#pragma once
// The strip under the timeline's slider that shows the album's background music placed by
// the slides' time (where each moment falls in its slide's cell): one coloured segment per
// music file, repeated in paler colours when the music loops, fades drawn as colour ramps,
// and after the music a marker that invites more. Audio files dropped on it are appended to
// the album's music.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class CAlbum;
class CTimeLineGrid;

// One visible piece of music.
struct MusicSegment {
    int file = 0;       // index in the music list
    int pass = 0;       // 0 the first pass, then the loop's repeats
    int x0 = 0;         // pixel span
    int x1 = 0;
    bool clippedLeft = false;
    bool clippedRight = false;
    QColor colour;
    QString name;
};

class CMusicTimeline : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTextMoreMusic = 10307;
    // Extensions of the files taken as music.
    static constexpr const char* kMusicExts = "mp3;wav;mpa;mp2;m2a;mp4;m4v;mov;mpg;3gp";

    CMusicTimeline(QWidget* parent, CTimeLineGrid* grid);

    // The album whose music is shown (null: nothing), the fades (0: none) and the loop.
    void SetAlbum(CAlbum* album) { m_album = album; update(); }
    CAlbum* GetAlbum() const { return m_album; }
    void SetFades(double fadeIn, double fadeOut, bool loop);

    // The segments of the visible range and where the music ends (x of the end marker).
    std::vector<MusicSegment> Segments(int* endX = nullptr) const;
    // Appends the playable audio files among the paths to the album's music; the number
    // appended. The album reports its change and the views hear hint 8451. An audio file
    // that is not there or does not play is named to the user.
    int DropFiles(const QStringList& paths);

    static QColor SegmentColour(int file, int pass);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    CTimeLineGrid* m_grid;
    CAlbum* m_album = nullptr;
    double m_fadeIn = 0.0;
    double m_fadeOut = 0.0;
    bool m_loop = false;
};
