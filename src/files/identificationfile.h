#pragma once

#include <QByteArray>
#include <QString>

// The small text file that marks an export with the program, edition and
// module it came from. Its name carries the product, the program's major
// version, the edition and the variant; its five lines say which program
// wrote it and which module was connected.
struct TIdentificationFile
{
    QString Product; // "VERIDAN SIA IP"
    int MajorVersion = 0;
    bool IsProVersion = false;
    bool IsWifiVersion = false;
    QString ExeName; // the running program's file name
    QString ExeVersion; // the program's full version text
    bool Connected = false;
    QString DeviceId; // the module status value TID
    QString FirmwareVersion; // the module status value FWV

    // "VERIDAN SIA IP_3_PRO_WIFI.info"
    QString FileName() const;
    // UTF-8 with a byte-order mark, five lines ended by CR LF.
    QByteArray Content() const;
};

// The upper-cased value of the file's last "exe name" line; empty when there is none.
QString GetIdentificationFileCreator(const QByteArray& _content);

// The value after "_key: " on the file's line of that key ("device id"), trimmed; empty when absent.
QString IdentificationFileValue(const QByteArray& _content, const QString& _key);
