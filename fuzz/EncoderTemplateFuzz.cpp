// The external encoder's templates: the input's first byte picks the disc type, TV system,
// picture shape and whether the sound goes along; the rest up to a NUL byte is the user's
// encoder template, what follows it the job template (without a NUL both are the same
// bytes). The user's template is read from its file, the placeholders filled for the job,
// and the job file written from the job template as an encode does. The job holds no more
// lines than the template and ends with a whole line.
#include "NamedScratchFile.h"
#include "output/TMpgEngine.h"

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const qsizetype split = bytes.indexOf('\0');
    const QByteArray user = split < 0 ? bytes : bytes.left(split);
    const QByteArray job = split < 0 ? bytes : bytes.mid(split + 1);

    CTMpgEngine engine;
    engine.SetFormat(data[0] % 3, (data[0] >> 2) & 1, (data[0] >> 3) & 1);
    const bool videoOnly = (data[0] >> 4) & 1;
    const NamedScratchFile userFile("template-fuzz", "txt", reinterpret_cast<const uint8_t*>(user.constData()),
                                    static_cast<size_t>(user.size()));
    if (userFile.Path().isEmpty() || engine.ReadUserTemplate(userFile.Path()) != 1)
        std::abort();
    for (const auto& [key, value] : engine.GetUserTemplate())
        if (!key.startsWith("JOB.") || value.contains('\n'))
            std::abort();
    const QString base = userFile.Path() + QStringLiteral(".out");
    engine.FillPlaceholders(base + QStringLiteral(".ovs"), base + QStringLiteral(".mpg"), videoOnly);
    const QString jobPath = base + QStringLiteral(".tbe");
    if (engine.WriteJob(jobPath, job) == 1) {
        QFile written(jobPath);
        if (!written.open(QIODevice::ReadOnly))
            std::abort();
        const QByteArray text = written.readAll();
        if (text.count("\r\n") > job.count("\r\n") || (!text.isEmpty() && !text.endsWith("\r\n")))
            std::abort();
    }
    QFile::remove(jobPath);
    return 0;
}
