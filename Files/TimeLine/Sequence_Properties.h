// The script properties of the sequence classes, defined by their constructors.
#pragma once

class CSequence;
class CSequenceBaseTrack;
class CColorTrackKey;
class CSequenceInstance;
class TrackEvalNode;
class CTrackKeyBase;

void SequenceProps_Sequence(CSequence* sequence);
void SequenceProps_Track(CSequenceBaseTrack* track);
void SequenceProps_ColourKey(CColorTrackKey* key);
void SequenceProps_Instance(CSequenceInstance* instance);
void SequenceProps_Node(TrackEvalNode* node);
void SequenceProps_KeyChannel(CTrackKeyBase* key);
void SequenceProps_TrackKeyframes(CSequenceBaseTrack* track);
void SequenceProps_NodeRefs(TrackEvalNode* node);
void SequenceProps_InstanceNodes(CSequenceInstance* instance);
