// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace telefilo::demo {

// Sample media for the demo phone, made here rather than copied from
// anywhere: pictures drawn with QImage, tunes and sound files written byte by
// byte, each with the header its kind of file starts with.

// One note of a tune: a MIDI key number (60 is middle C, 0 a rest) and its
// length in eighth notes.
struct Note {
  int key;
  int eighths;
};

// A Standard MIDI File, format 0, one track: the tune on `program` (a General
// MIDI instrument number) at `bpm` quarter notes a minute.
QByteArray MidiFile(const QList<Note>& tune, int bpm, int program);

// An AMR narrow-band file ("#!AMR\n") of `seconds` seconds of silence: one
// NO_DATA frame every 20 ms.
QByteArray AmrSilence(int seconds);

// A 3GP file: an ftyp box (brand 3gp4, compatible 3gp4 and isom) and an mdat
// box, `size` bytes in all (at least 32), filled with a repeatable noise.
QByteArray ThreeGpFile(qint64 size);

// An animated GIF89a of the frames (all of the first frame's size), each
// shown `delayCs` hundredths of a second, looping. The frames are reduced to
// the 256 colours of a fixed palette.
QByteArray AnimatedGif(const QList<QImage>& frames, int delayCs);

// The pictures.
QImage DrawSunset(int width, int height);
QImage DrawParty(int width, int height);
QImage DrawMeadow(int width, int height);
QList<QImage> DrawWinkingSmiley(int size);

// The tunes (old enough to be free for anyone).
QList<Note> OdeToJoy();
QList<Note> TwinkleTwinkle();
QList<Note> Lullaby();
QList<Note> SpringSong();

}  // namespace telefilo::demo
