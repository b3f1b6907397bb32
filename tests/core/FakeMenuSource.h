/*
 * Keeps a menu project in memory, so menu code can be tested without a real document. Tests fill
 * the public groups list with AddGroup or by hand, and the overrides read from it and write titles
 * back to it. Albums are addressed either by group and position or by one index running through
 * all groups; GetFirstAlbumIndex and FindAlbum convert between the two. Group and album positions
 * are checked by at(), which throws when they are out of range.
 */
#pragma once
// A project of album groups for menu tests.
#include "core/MenuSource.h"

#include <QString>

#include <vector>

class FakeMenuSource : public IMenuSource {
public:
    struct Album {
        QString title;
        QString picture;
        bool slides = true;
    };
    struct Group {
        QString name;
        QString title;
        QString picture;
        std::vector<Album> albums;
    };

    std::vector<Group> groups;

    // Appends a group of n albums named "G<g>" with albums "A<g>.<a>".
    void AddGroup(int albums)
    {
        // Taken before the new group is appended, so numbering starts at zero: a second group with
        // two albums is G1, holding A1.0 and A1.1.
        const int g = static_cast<int>(groups.size());
        Group group;
        group.name = QStringLiteral("G%1").arg(g);
        group.title = group.name + QStringLiteral(" title");
        for (int a = 0; a < albums; ++a)
            group.albums.push_back({QStringLiteral("A%1.%2").arg(g).arg(a), QString(), true});
        groups.push_back(group);
    }

    int GetGroupCount() const override { return static_cast<int>(groups.size()); }
    QString GetGroupName(int g) const override { return groups.at(g).name; }
    QString GetGroupMenuTitle(int g) const override { return groups.at(g).title; }
    // Titles are stored without surrounding spaces, so the getter may return less than was passed
    // in.
    void SetGroupMenuTitle(int g, const QString& title) override { groups.at(g).title = title.trimmed(); }
    QString GetGroupMenuPicture(int g) const override { return groups.at(g).picture; }
    // One album with slides is enough; a group without albums has none.
    bool GroupHasSlides(int g) const override
    {
        for (const Album& album : groups.at(g).albums) {
            if (album.slides)
                return true;
        }
        return false;
    }
    int GetAlbumCount(int g) const override { return static_cast<int>(groups.at(g).albums.size()); }
    int GetFirstAlbumIndex(int g) const override
    {
        // Sums the albums of the groups before g, so group 0 starts at 0 and an empty group shares
        // its start with the group after it.
        int index = 0;
        for (int i = 0; i < g; ++i)
            index += GetAlbumCount(i);
        return index;
    }
    QString GetAlbumMenuTitle(int g, int a) const override { return groups.at(g).albums.at(a).title; }
    void SetAlbumMenuTitle(int g, int a, const QString& title) override
    {
        groups.at(g).albums.at(a).title = title.trimmed();
    }
    QString GetAlbumMenuPicture(int g, int a) const override { return groups.at(g).albums.at(a).picture; }
    bool AlbumHasSlides(int g, int a) const override { return groups.at(g).albums.at(a).slides; }
    bool FindAlbum(int index, int* group, int* album) const override
    {
        if (index < 0)
            return false;
        // Takes off the size of each group passed until the rest fits. With groups of 2 and 3
        // albums, index 3 becomes 1 in the second group, giving group 1, album 1. Empty groups are
        // stepped over.
        for (int g = 0; g < GetGroupCount(); ++g) {
            if (index < GetAlbumCount(g)) {
                *group = g;
                *album = index;
                return true;
            }
            index -= GetAlbumCount(g);
        }
        // Past the last album; the two outputs are left untouched, as for a negative index.
        return false;
    }
};
