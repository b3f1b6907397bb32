#pragma once
// What the DVD menu reads of the project it belongs to: the album groups and their albums,
// in project order. The project implements it; tests use a fake.
#include <QString>

class IMenuSource {
public:
    virtual ~IMenuSource() = default;

    virtual int GetGroupCount() const = 0;
    virtual QString GetGroupName(int group) const = 0;
    virtual QString GetGroupMenuTitle(int group) const = 0;
    virtual void SetGroupMenuTitle(int group, const QString& title) = 0;
    // Path of the group's menu picture; empty for none.
    virtual QString GetGroupMenuPicture(int group) const = 0;
    // Whether any album of the group holds slides.
    virtual bool GroupHasSlides(int group) const = 0;

    virtual int GetAlbumCount(int group) const = 0;
    // Project-wide index of the group's first album (albums of all groups counted in
    // group order).
    virtual int GetFirstAlbumIndex(int group) const = 0;
    virtual QString GetAlbumMenuTitle(int group, int album) const = 0;
    virtual void SetAlbumMenuTitle(int group, int album, const QString& title) = 0;
    virtual QString GetAlbumMenuPicture(int group, int album) const = 0;
    virtual bool AlbumHasSlides(int group, int album) const = 0;

    // Group and album of a project-wide album index; false when there is no such album.
    virtual bool FindAlbum(int albumIndex, int* group, int* album) const = 0;
};
