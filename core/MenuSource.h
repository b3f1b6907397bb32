#pragma once
// What the DVD menu reads of the project it belongs to: the album groups and their albums,
// in project order. The project implements it; tests use a fake.
#include <QString>

// How a button picture shows: a slide's picture as the slide shows it (the part of the file
// it crops, mirrored and turned), or the file as it is.
struct CMenuPictureView {
    // The part shown, as fractions of the file's picture: its centre's offset from the
    // picture's centre (y downwards), its width and its height.
    double cropX = 0.0;
    double cropY = 0.0;
    double cropWidth = 1.0;
    double cropHeight = 1.0;
    // Mirrors of the picture as the file holds it, then quarter turns clockwise (0..3).
    bool mirrorLeftRight = false;
    bool mirrorTopBottom = false;
    int quarterTurns = 0;

    bool operator==(const CMenuPictureView&) const = default;
};

class IMenuSource {
public:
    virtual ~IMenuSource() = default;

    virtual int GetGroupCount() const = 0;
    virtual QString GetGroupName(int group) const = 0;
    virtual QString GetGroupMenuTitle(int group) const = 0;
    virtual void SetGroupMenuTitle(int group, const QString& title) = 0;
    // Path of the group's menu picture; empty for none.
    virtual QString GetGroupMenuPicture(int group) const = 0;
    // How that picture shows: as its slide shows it when it is a slide's file.
    virtual CMenuPictureView GetGroupMenuPictureView(int) const { return {}; }
    // Whether any album of the group holds slides.
    virtual bool GroupHasSlides(int group) const = 0;

    virtual int GetAlbumCount(int group) const = 0;
    // Project-wide index of the group's first album (albums of all groups counted in
    // group order).
    virtual int GetFirstAlbumIndex(int group) const = 0;
    virtual QString GetAlbumMenuTitle(int group, int album) const = 0;
    virtual void SetAlbumMenuTitle(int group, int album, const QString& title) = 0;
    virtual QString GetAlbumMenuPicture(int group, int album) const = 0;
    virtual CMenuPictureView GetAlbumMenuPictureView(int, int) const { return {}; }
    virtual bool AlbumHasSlides(int group, int album) const = 0;

    // Group and album of a project-wide album index; false when there is no such album.
    virtual bool FindAlbum(int albumIndex, int* group, int* album) const = 0;
};
