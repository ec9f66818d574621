#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QString>

#include <cmath>
#include <numbers>

namespace test {

// A 16-bit mono WAV file of these samples (little-endian) at this rate.
inline bool writeWav(const QString& path, const QByteArray& pcm, int rate)
{
    QByteArray wav;
    QDataStream w(&wav, QIODevice::WriteOnly);
    w.setByteOrder(QDataStream::LittleEndian);
    w.writeRawData("RIFF", 4);
    w << quint32(36 + pcm.size());
    w.writeRawData("WAVEfmt ", 8);
    w << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    w.writeRawData("data", 4);
    w << quint32(pcm.size());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav + pcm) == wav.size() + pcm.size();
}

// A 16-bit mono WAV file of a steady tone at 48 kHz.
inline bool writeTone(const QString& path, double hz, double seconds)
{
    constexpr int rate = 48000;
    const int frames = int(rate * seconds);
    QByteArray pcm;
    QDataStream out(&pcm, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < frames; ++i)
        out << qint16(std::lround(0.4 * 32767 * std::sin(2 * std::numbers::pi * hz * i / rate)));
    return writeWav(path, pcm, rate);
}

} // namespace test
