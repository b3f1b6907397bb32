#pragma once
// A file browser for tests: counts its calls and answers with the files set beforehand.
#include "core/ControlServices.h"

#include <QStringList>

class ScriptedBrowse : public ISideBarServices {
public:
    QStringList answer;
    int calls = 0;
    QStringList BrowseFiles(const QString&, const QStringList&, const QStringList&) override
    {
        ++calls;
        return answer;
    }
};
