#pragma once

#include <QCoroTask>
#include <QString>

class DetailScreen;

// What a tap or a long press on the transcript asks the user before the meeting's state changes it.
namespace transcript_flows {

// "Who is …?": the picker, then the name saved everywhere.
QCoro::Task<> renameSpeaker(DetailScreen* page, QString label);
// The participants row's "Yes, this is …".
QCoro::Task<> confirmSpeaker(DetailScreen* page, QString label);
// The long press on a segment: fix the words or give it to someone else.
QCoro::Task<> fixSegment(DetailScreen* page, int index);

} // namespace transcript_flows
