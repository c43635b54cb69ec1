// The script properties of the sequence classes, defined by their constructors.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class QBObjectBase;
struct RValue;
class CSequence;
class CSequenceBaseTrack;
class CSequenceClipMaskTrack;
class CSequenceParameterTrack;
class CColorTrackKey;
class CCurveTrackKey;
class CMessageEventKey;
class CSequenceInstance;
class TrackEvalNode;
class CTrackKeyBase;
class IKeyframeStore;

void SequenceProps_Sequence(CSequence* sequence);
void SequenceProps_SequenceEventKeyframes(CSequence* sequence);
void SequenceProps_Track(CSequenceBaseTrack* track);
void SequenceProps_ClipMask(CSequenceClipMaskTrack* track);
void SequenceProps_ParameterTrack(CSequenceParameterTrack* track);
void SequenceProps_ColourKey(CColorTrackKey* key);
void SequenceProps_KeyCurve(CCurveTrackKey* key);
void SequenceProps_MessageKey(CMessageEventKey* key);
void SequenceProps_KeyframeStore(IKeyframeStore* store);
void SequenceProps_Instance(CSequenceInstance* instance);
void SequenceProps_Node(TrackEvalNode* node);
void SequenceProps_KeyChannel(CTrackKeyBase* key);
void SequenceProps_TrackKeyframes(CSequenceBaseTrack* track);
void SequenceProps_NodeRefs(TrackEvalNode* node);
void SequenceProps_InstanceNodes(CSequenceInstance* instance);

// The objects of an array given to an object-list property: every element a
// struct of object kind `kind` that `accept` (when given) takes. False for a
// value that is no array (silently), an array without storage (`invalid`)
// and a bad element (`badEntry`, formatted with its index); nothing is
// changed then.
bool Sequence_CheckObjectList(const RValue* value, int32_t kind, const char* invalid, const char* badEntry,
                              const std::function<bool(QBObjectBase*)>& accept,
                              std::vector<QBObjectBase*>* out);
// Without the collector the objects a list held that the new list leaves out
// are deleted at once; with it they are left to it.
void Sequence_DropReplaced(const std::vector<QBObjectBase*>& old, const std::vector<QBObjectBase*>& kept);
