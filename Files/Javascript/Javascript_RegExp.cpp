// RegExp objects over PCRE and the String methods that take a regular
// expression (match, replace, search, split). Positions are byte offsets into
// the UTF-8 text. Patterns and subjects come from scripts: every match runs
// under PCRE's match and recursion limits.
#include <pcre.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Array.h"
#include "Files/Javascript/Javascript_Call.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Platform/Console.h"

// Set by JS_InitRegExp. While it is null, JS_RegExp_Construct still makes objects but leaves their
// prototype link alone.
QBObjectBase* g_JSRegExpPrototype = nullptr;

namespace {

constexpr int kJavascriptCompat = 0x02000000;
// Caps the work of one pcre_exec call. A pattern that backtracks past it fails with an error code,
// which Find reports and turns into "no match".
constexpr unsigned long kMatchLimit = 1000000;
// Caps how deeply PCRE recurses, which bounds the stack one match can use.
constexpr unsigned long kRecursionLimit = 4000;
// A global replace records at most this many matches. Later ones are still searched for but are
// not recorded, so they get no replacement.
constexpr int kMaxReplaceMatches = 100;

// The compiled pattern and study data a RegExp object owns.
struct CompiledPattern : OwnedPointer {
  // Both pointers come from PCRE and are released by its own functions. extra may be null when
  // studying fails, and pcre_exec accepts that.
  pcre* code = nullptr;
  pcre_extra* extra = nullptr;
  ~CompiledPattern() override {
    if (extra) pcre_free_study(extra);
    if (code) pcre_free(code);
  }
};

// The "[[" prefix marks the slot as internal, so for-in loops skip it.
constexpr const char* kPatternName = "[[RegExpPattern]]";

// Overwrites the fields without releasing an old value, so callers free the result first.
void SetNull(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_NULL;
}

QBObjectBase* ThisObject(CInstance* self) { return reinterpret_cast<QBObjectBase*>(self); }

// The returned pointer is borrowed: it is valid while the RegExp object lives, so callers must
// keep that object reachable. Only own properties are looked up, so an object without its own
// compiled pattern, such as the RegExp prototype, gives null, which Find treats as no match.
const CompiledPattern* PatternOf(QBObjectBase* regexp) {
  if (!regexp) return nullptr;
  RValue v;
  RValue_Init(&v);
  JS_GetOwnProperty(regexp, &v, kPatternName);
  return v.Kind() == VALUE_PTR ? static_cast<const CompiledPattern*>(static_cast<OwnedPointer*>(v.ptr)) : nullptr;
}

bool IsRegExp(const RValue* value) {
  return value->Kind() == VALUE_OBJECT && JS_ClassIs(value->pObj, "RegExp");
}

// A missing property reads as false; IntProperty likewise reads it as 0.
bool BoolProperty(QBObjectBase* object, const char* name) {
  RValue v;
  RValue_Init(&v);
  JS_GetPropertyValue(object, &v, name);
  const bool b = v.Kind() != VALUE_UNSET && Arg_GetBool(&v, 0);
  RValue_Free(&v);
  return b;
}

int32_t IntProperty(QBObjectBase* object, const char* name) {
  RValue v;
  RValue_Init(&v);
  JS_GetPropertyValue(object, &v, name);
  const int32_t i = v.Kind() != VALUE_UNSET ? Arg_GetInt32(&v, 0) : 0;
  RValue_Free(&v);
  return i;
}

// throwFlag is passed on to the property write. Storing the end of a match passes true, while
// resets to 0 pass false.
void PutReal(QBObjectBase* object, const char* name, double value, bool throwFlag) {
  RValue v;
  RValue_SetReal(&v, value);
  JS_PutProperty(object, &v, name, throwFlag);
}

// Writes the release-console line of a PCRE failure.
void ReportPcreError(int rc, const char* unknownText) {
  // Codes not listed below keep the caller's text. Exceeding the match limit, for example, gives
  // -8 and prints unknownText.
  const char* text = unknownText;
  switch (rc) {
    case -2: text = "PCRE_ERROR_NULL error\n"; break;
    case -3: text = "PCRE_ERROR_BADOPTION error\n"; break;
    case -4: text = "PCRE_ERROR_BADMAGIC error\n"; break;
    case -5: text = "PCRE_ERROR_UNKNOWN_NODE error\n"; break;
    case -6: text = "PCRE_ERROR_NOMEMORY error\n"; break;
    default: break;
  }
  if (g_ReleaseConsole) g_ReleaseConsole->Output("%s", text);
}

// The first match at or after start: its pcre_exec code (>= 0), or -1 when
// there is none or PCRE failed (reported). A pattern that finds nothing from
// start finds nothing from any later start either, so one run decides.
int Find(const CompiledPattern* p, const char* subject, int length, int start, int* vector, int size,
         const char* unknownText) {
  // A start equal to length is allowed, so an empty match at the very end can be found. A
  // lastIndex of 7 on a 5-byte text is simply no match.
  if (!p || !p->code || start < 0 || start > length) return -1;
  // On success rc is the highest matched group plus one, or 0 when the vector is too small for all
  // groups. PCRE keeps the last third of the vector as workspace, so 100 ints hold 33 pairs and 30
  // ints hold 10.
  const int rc = pcre_exec(p->code, p->extra, subject, length, start, 0, vector, size);
  if (rc >= 0) return rc;
  if (rc != PCRE_ERROR_NOMATCH) ReportPcreError(rc, unknownText);
  return -1;
}

// Counts the groups written in the pattern, without the whole match. This can be more than a match
// reports, since trailing groups that took no part are left out of rc.
int CaptureCount(const CompiledPattern* p) {
  int count = 0;
  if (p && p->code) pcre_fullinfo(p->code, p->extra, PCRE_INFO_CAPTURECOUNT, &count);
  return count;
}

// The text of a value; 0 done, 1 failed, 2 an exception is on its way.
int ToText(const RValue* value, std::string* out) {
  RValue text;
  RValue_Init(&text);
  const int code = F_JS_ToString(&text, value);
  if (code == 0) {
    const char* s = RValue_GetString(&text);
    if (s)
      *out = s;
    else
      out->clear();
  }
  RValue_Free(&text);
  return code;
}

// "this" as text; false after raising TypeError "NoMessage" (when asked) or on an exception.
bool ThisText(CInstance* self, std::string* out, bool raise) {
  RValue thisValue;
  JS_SetObject(&thisValue, ThisObject(self));
  // A null "this" is converted as undefined rather than as an object value.
  if (!ThisObject(self)) RValue_SetUndefined(&thisValue);
  const int code = ToText(&thisValue, out);
  if (code == 0) return true;
  // Code 2 also ends in false, but without a throw here, because an exception is already under
  // way.
  if (code == 1 && raise) JS_ThrowTypeError("NoMessage");
  return false;
}

void AppendText(QBObjectBase* array, const char* text, int32_t length) {
  RValue v;
  RValue_Init(&v);
  // The text is usually a slice of a longer subject with no terminator at its end, so it is copied
  // into a string of its own first.
  RValue_SetString(&v, std::string(text, static_cast<size_t>(length)).c_str());
  QBObjectBase* store = JS_ElementStore(array);
  // Writing at index m_numVars, one past the last element, is what makes this an append.
  JS_ArrayStore_SetAt(store, store->m_numVars, &v);
  RValue_Free(&v);
}

int32_t ArrayLength(QBObjectBase* array) { return JS_ElementStore(array)->m_numVars; }

// The regular expression argument of the String methods (rooted by the caller
// through the returned value); false when none could be made.
bool RegExpArgument(int argc, RValue* args, RValue* regexp) {
  RValue_Init(regexp);
  // A RegExp passed by the script is used directly, not copied, so changes to its lastIndex are
  // visible to the script afterwards.
  if (argc > 0 && IsRegExp(&args[0])) {
    *regexp = args[0];
    return true;
  }
  RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  // The constructor returns without touching its result when it throws. Starting from undefined
  // lets the kind test below detect that.
  RValue_SetUndefined(regexp);
  JS_RegExp_Construct(regexp, nullptr, nullptr, 1, argc > 0 ? &args[0] : &undefinedValue);
  return regexp->Kind() == VALUE_OBJECT;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TESSARO_BUILTIN(JS_RegExp_Construct) {
  RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  const RValue* pattern = argc > 0 ? &args[0] : &undefinedValue;
  const RValue* flagsValue = argc > 1 ? &args[1] : &undefinedValue;
  auto isUndefined = [](const RValue* v) { return v->Kind() == VALUE_UNDEFINED || v->Kind() == VALUE_UNSET; };
  std::string source;
  std::string flags;
  // Copying a RegExp reads its source and flags back and compiles them again, so the new object
  // owns a separate pattern and starts with its own lastIndex of 0.
  if (IsRegExp(pattern)) {
    if (!isUndefined(flagsValue)) {
      JS_ThrowTypeError("flags is not undefined at RegExp construction");
      return;
    }
    RValue s;
    RValue_Init(&s);
    JS_GetPropertyValue(pattern->pObj, &s, "source");
    if (RValue_GetString(&s)) source = RValue_GetString(&s);
    RValue_Free(&s);
    if (BoolProperty(pattern->pObj, "global")) flags += 'g';
    if (BoolProperty(pattern->pObj, "ignoreCase")) flags += 'i';
    if (BoolProperty(pattern->pObj, "multiline")) flags += 'm';
  } else {
    // An undefined pattern leaves source empty instead of turning into the text "undefined".
    if (!isUndefined(pattern)) {
      const int code = ToText(pattern, &source);
      // The conversion can run script code. If that threw, raising a TypeError as well would
      // replace the script's own exception.
      if (code == JS_RESULT_UNWINDING) return;
      if (code != 0) {
        JS_ThrowTypeError("Could not convert pattern argument to a string in new RegExp");
        return;
      }
    }
    if (!isUndefined(flagsValue)) {
      const int code = ToText(flagsValue, &flags);
      if (code == JS_RESULT_UNWINDING) return;
      if (code != 0) {
        JS_ThrowTypeError("Could not convert flags argument to a string in new RegExp");
        return;
      }
    }
  }
  bool global = false, ignoreCase = false, multiline = false, malformed = false;
  for (char c : flags) {
    // Each flag may appear once. For "gig", the first g sets global, i sets ignoreCase, and the
    // second g finds global already true, so the whole string is malformed.
    bool* flag = c == 'g' ? &global : c == 'i' ? &ignoreCase : c == 'm' ? &multiline : nullptr;
    if (!flag || *flag)
      malformed = true;
    else
      *flag = true;
  }
  if (malformed) {
    JS_ThrowSyntaxError("malformed flags in RegExp");
    return;
  }
  int options = kJavascriptCompat;
  if (ignoreCase) options |= PCRE_CASELESS;
  if (multiline) options |= PCRE_MULTILINE;
  const char* error = nullptr;
  int errorOffset = 0;
  // Syntax is checked here, so a bad pattern fails when the object is made and not at its first
  // match. PCRE's own message becomes the text of the SyntaxError.
  pcre* code = pcre_compile(source.c_str(), options, &error, &errorOffset, nullptr);
  if (!code) {
    JS_ThrowSyntaxError(error ? error : "NoMessage");
    return;
  }
  // The argument, flag and pattern errors have all returned by now, so none of those paths has to
  // release this object.
  auto* compiled = new CompiledPattern;
  compiled->code = code;
  const char* studyError = nullptr;
  // pcre_study normally returns null when it finds nothing to speed up. The option forces a block
  // to be made, because the limits below need somewhere to live.
  compiled->extra = pcre_study(code, PCRE_STUDY_EXTRA_NEEDED, &studyError);
  if (compiled->extra) {
    // pcre_exec ignores the two limit fields unless their flag bits are set.
    compiled->extra->flags |= PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
    compiled->extra->match_limit = kMatchLimit;
    compiled->extra->match_limit_recursion = kRecursionLimit;
  }

  JS_NewPlainObject(result);
  QBObjectBase* o = result->pObj;
  // The object is rooted while its properties are added, since those additions may allocate and
  // start a collection.
  GCRootScope root(o);
  if (g_JSRegExpPrototype) {
    o->m_prototype = g_JSRegExpPrototype;
    // The prototype pointer is stored directly, so the collector has to be told about the new
    // reference.
    GC_WriteBarrier(o, g_JSRegExpPrototype);
  }
  // IsRegExp and the class tests in exec, test and toString go by this name, not by the prototype.
  o->m_class = "RegExp";
  // The owned flag hands the compiled pattern to the object; nothing else here deletes it.
  o->AddPointer(kPatternName, compiled, RVALUE_FLAG_OWNED);
  o->AddString("source", source.c_str(), 0);
  o->AddBool("global", global, 0);
  o->AddBool("ignoreCase", ignoreCase, 0);
  o->AddBool("multiline", multiline, 0);
  // Unlike the four properties above, lastIndex is writable: matching moves it, and scripts may
  // set it to choose where a global exec starts.
  o->AddReal("lastIndex", 0.0, PROPERTY_WRITABLE);
}

TESSARO_BUILTIN(JS_RegExp_Call) {
  // Calling RegExp without new does the same work, so RegExp(r) gives a new object even when r is
  // already a RegExp.
  JS_RegExp_Construct(result, self, other, argc, args);
}

int32_t JS_RegExp_Match(QBObjectBase* regexp, const char* text, int32_t length, int* vector, int size,
                        int* count, int32_t start) {
  // The search begins at the start argument, not at the object's lastIndex, which is only written
  // here. The return value is the end offset of the match; an empty match at the beginning returns
  // 0, so callers must test for a negative value. *count is left alone on failure.
  const int rc = Find(PatternOf(regexp), text, length, start, vector, size, "unkown error\n");
  if (rc >= 0) {
    PutReal(regexp, "lastIndex", vector[1], true);
    *count = rc;
    return vector[1];
  }
  PutReal(regexp, "lastIndex", 0, false);
  return -1;
}

// ---------------------------------------------------------------------------
// Prototype methods

namespace {

// exec and test share the class test, the conversion and the start rule.
bool Subject(CInstance* self, int argc, RValue* args, std::string* subject, int* start) {
  QBObjectBase* o = ThisObject(self);
  if (!JS_ClassIs(o, "RegExp")) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  // A missing argument is searched as the text of undefined, so /undefined/.test() is true.
  const int code = ToText(argc > 0 ? &args[0] : &undefinedValue, subject);
  if (code == JS_RESULT_UNWINDING) return false;
  if (code != 0) {
    JS_ThrowTypeError("Could not convert pattern argument to a string in new RegExp");
    return false;
  }
  // Read after the conversion above, because converting the argument can run script code that
  // changes lastIndex. Without the global flag the value is ignored and matching starts at 0.
  const int32_t lastIndex = IntProperty(o, "lastIndex");
  *start = BoolProperty(o, "global") ? lastIndex : 0;
  return true;
}

// Returns null, or an array of the whole match and its groups with index and input added.
// JS_String_Match calls it directly with the RegExp passed as self.
TESSARO_BUILTIN(Exec) {
  std::string subject;
  int start = 0;
  if (!Subject(self, argc, args, &subject, &start)) return;
  QBObjectBase* o = ThisObject(self);
  const CompiledPattern* p = PatternOf(o);
  const int n = static_cast<int>(subject.size());
  int vector[100];
  const int rc = Find(p, subject.c_str(), n, start, vector, 100, "unkown error\n");
  RValue_Free(result);
  if (rc < 0) {
    PutReal(o, "lastIndex", 0, false);
    SetNull(result);
    return;
  }
  const int count = CaptureCount(p);
  PutReal(o, "lastIndex", vector[1], true);
  // Sized by the groups in the pattern, not by those that matched. For /(a)|(b)/ on "a", rc is 2
  // and count is 2, giving "a", "a" and undefined.
  JS_NewArrayObject(result, nullptr, nullptr, count + 1, nullptr);
  QBObjectBase* array = result->pObj;
  GCRootScope root(array);
  array->AddReal("index", vector[0], PROPERTY_ASSIGNED);
  array->AddString("input", subject.c_str(), PROPERTY_ASSIGNED);
  QBObjectBase* store = JS_ElementStore(array);
  // When rc is 0 the vector was filled completely, which is 33 usable pairs.
  const int pairs = rc == 0 ? 100 / 3 : rc;
  for (int i = 0; i <= count; ++i) {
    RValue v;
    RValue_SetUndefined(&v);
    const char* text = nullptr;
    // Pairs at or beyond the reported number are not read, and a start of -1 marks a group that
    // took no part. Both leave the element undefined.
    if (i < pairs && vector[2 * i] >= 0 && pcre_get_substring(subject.c_str(), vector, pairs, i, &text) >= 0) {
      RValue_SetString(&v, text);
      // PCRE allocated this copy, so it goes back through PCRE's own function.
      pcre_free_substring(text);
    }
    JS_ArrayStore_SetAt(store, i, &v);
    RValue_Free(&v);
  }
}

TESSARO_BUILTIN(Test) {
  std::string subject;
  int start = 0;
  if (!Subject(self, argc, args, &subject, &start)) return;
  int vector[30];
  const int rc = Find(PatternOf(ThisObject(self)), subject.c_str(), static_cast<int>(subject.size()), start, vector,
                      30, "unkown error\n");
  // An rc of 0 is still a match; it says only that the vector had no room for every group.
  RValue_SetBool(result, rc >= 0);
}

TESSARO_BUILTIN(ToString) {
  QBObjectBase* o = ThisObject(self);
  if (!JS_ClassIs(o, "RegExp")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  RValue s;
  RValue_Init(&s);
  JS_GetPropertyValue(o, &s, "source");
  std::string text = "/";
  if (RValue_GetString(&s)) text += RValue_GetString(&s);
  RValue_Free(&s);
  text += '/';
  // Flags come out in the fixed order g, i, m, so a RegExp made with "mig" prints as "gim".
  if (BoolProperty(o, "global")) text += 'g';
  if (BoolProperty(o, "ignoreCase")) text += 'i';
  if (BoolProperty(o, "multiline")) text += 'm';
  RValue_SetString(result, text.c_str());
}

}  // namespace

void JS_InitRegExp() {
  QBObjectBase* prototype = JS_NewPlainObjectRaw();
  GCRootScope root(prototype);
  // The prototype has the RegExp class but no compiled pattern. Calling exec on it passes the
  // class test and returns null.
  prototype->m_class = "RegExp";
  g_JSRegExpPrototype = prototype;
  JS_AddMethod(prototype, "toString", &ToString, 0, PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "exec", &Exec, 1, PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "test", &Test, 1, PROPERTY_HIDDEN);

  CScriptRef* constructor = JS_NewCFunction(&JS_RegExp_Call, 2, false);
  GCRootScope rootConstructor(constructor);
  // Used for new RegExp(...), while plain calls go through JS_RegExp_Call. Both end in
  // JS_RegExp_Construct; this adapter drops the object it is handed and passes a null self.
  constructor->m_construct = reinterpret_cast<void*>(
      +[](RValue* result, QBObjectBase*, CInstance* other, int argc, RValue* args) {
        JS_RegExp_Construct(result, nullptr, other, argc, args);
      });
  RValue link;
  JS_SetObject(&link, prototype);
  // Constructor and prototype refer to each other: through internal slot 0 here and through the
  // "constructor" property below.
  JS_StoreSlot(constructor, JS_InternalSlot(constructor, 0), &link, PROPERTY_HIDDEN);
  prototype->AddObject("constructor", constructor, 0);
  if (g_GlobalObject) g_GlobalObject->AddObject("RegExp", constructor, 0);
}

// ---------------------------------------------------------------------------
// String methods over regular expressions

TESSARO_BUILTIN(JS_String_Match) {
  std::string subject;
  if (!ThisText(self, &subject, true)) return;
  RValue regexp;
  // False means the RegExp could not be built, in which case the constructor has already raised
  // the error.
  if (!RegExpArgument(argc, args, &regexp)) return;
  QBObjectBase* r = regexp.pObj;
  GCRootScope root(r);
  RValue subjectValue;
  RValue_Init(&subjectValue);
  RValue_SetString(&subjectValue, subject.c_str());
  // Without the global flag, match gives just what exec gives, including groups, index and input.
  if (!BoolProperty(r, "global")) {
    Exec(result, reinterpret_cast<CInstance*>(r), other, 1, &subjectValue);
    RValue_Free(&subjectValue);
    return;
  }
  // Exec takes its start from lastIndex, so a value left by earlier use would make the loop miss
  // matches near the beginning.
  PutReal(r, "lastIndex", 0, false);
  RValue list;
  RValue_Init(&list);
  JS_NewArrayObject(&list, nullptr, nullptr, 0, nullptr);
  QBObjectBase* array = list.pObj;
  GCRootScope rootArray(array);
  int32_t n = 0;
  int32_t previous = 0;
  for (;;) {
    RValue found;
    RValue_SetUndefined(&found);
    Exec(&found, reinterpret_cast<CInstance*>(r), other, 1, &subjectValue);
    if (found.Kind() != VALUE_OBJECT) {
      RValue_Free(&found);
      break;
    }
    const int32_t now = IntProperty(r, "lastIndex");
    if (now == previous) {
      PutReal(r, "lastIndex", now + 1, false);
      previous = now + 1;
    } else {
      previous = now;
    }
    RValue first;
    RValue_Init(&first);
    JS_GetPropertyValue(found.pObj, &first, "0");
    if (first.Kind() == VALUE_UNSET) RValue_SetUndefined(&first);
    JS_ArrayStore_SetAt(JS_ElementStore(array), n++, &first);
    RValue_Free(&first);
    RValue_Free(&found);
  }
  RValue_Free(&subjectValue);
  RValue_Free(result);
  // No match gives null, not an empty array.
  if (n == 0)
    SetNull(result);
  else
    *result = list;
}

TESSARO_BUILTIN(JS_String_Search) {
  std::string subject;
  if (!ThisText(self, &subject, true)) return;
  RValue regexp;
  if (!RegExpArgument(argc, args, &regexp)) return;
  GCRootScope root(regexp.pObj);
  // The search starts at offset 0 and neither reads nor writes lastIndex, even for a global
  // RegExp.
  int vector[30];
  const int rc = Find(PatternOf(regexp.pObj), subject.c_str(), static_cast<int>(subject.size()), 0, vector, 30,
                      "unknown error\n");
  RValue_SetReal(result, rc >= 0 ? vector[0] : -1.0);
}

namespace {

// The match records of a regular-expression replace, with their texts.
struct MatchList {
  // The records passed to JS_String_ReplaceMatches point into these vectors, so the list must
  // outlive that call and must not grow once they are built.
  std::vector<std::vector<JS_MatchSubstring>> pairs;
  ~MatchList() {
    for (auto& list : pairs)
      for (auto& s : list)
        if (s.text) pcre_free_substring(s.text);
  }
};

void RecordMatch(MatchList* list, const char* subject, int* vector, int rc) {
  const int pairs = rc == 0 ? 100 / 3 : rc;
  std::vector<JS_MatchSubstring> record(static_cast<size_t>(pairs));
  for (int i = 0; i < pairs; ++i) {
    record[i].start = vector[2 * i];
    record[i].end = vector[2 * i + 1];
    const char* text = nullptr;
    // A group that took no part keeps its -1 start and gets no text, so the destructor has nothing
    // to free for it.
    if (vector[2 * i] >= 0 && pcre_get_substring(subject, vector, pairs, i, &text) >= 0) record[i].text = text;
  }
  list->pairs.push_back(std::move(record));
}

void RegExpReplace(RValue* result, const std::string& subject, QBObjectBase* r, const RValue* replaceValue) {
  const bool function = JS_IsCallable(replaceValue);
  RValue replacement;
  RValue_Init(&replacement);
  // A function still belongs to the caller's value, so replacement is freed further down only when
  // it holds the string made here.
  if (function) {
    replacement = *replaceValue;
  } else {
    std::string text;
    const int code = ToText(replaceValue, &text);
    if (code == JS_RESULT_UNWINDING) return;
    if (code != 0) {
      JS_ThrowTypeError("NoMessage");
      return;
    }
    RValue_SetString(&replacement, text.c_str());
  }
  const int n = static_cast<int>(subject.size());
  MatchList list;
  int vector[100];
  int count = 0;
  if (BoolProperty(r, "global")) {
    PutReal(r, "lastIndex", 0, false);
    int32_t start = 0;
    int32_t previous = -1;
    for (;;) {
      const int32_t end = JS_RegExp_Match(r, subject.c_str(), n, vector, 100, &count, start);
      if (end < 0) break;
      // Offsets and texts are copied now because the next round overwrites the vector.
      if (static_cast<int>(list.pairs.size()) < kMaxReplaceMatches) RecordMatch(&list, subject.c_str(), vector, count);
      start = end == previous || end == vector[0] ? end + 1 : end;
      previous = end;
      if (start > n) break;
    }
  } else if (JS_RegExp_Match(r, subject.c_str(), n, vector, 100, &count, 0) >= 0) {
    RecordMatch(&list, subject.c_str(), vector, count);
  }
  if (list.pairs.empty()) {
    if (!function) RValue_Free(&replacement);
    RValue_SetString(result, subject.c_str());
    return;
  }
  std::vector<JS_MatchRecord> records(list.pairs.size());
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].count = static_cast<int32_t>(list.pairs[i].size());
    // Borrowed pointers into list; the records own nothing.
    records[i].substrings = list.pairs[i].data();
  }
  RValue subjectValue;
  RValue_Init(&subjectValue);
  RValue_SetString(&subjectValue, subject.c_str());
  TextBuffer out;
  const int code = JS_String_ReplaceMatches(&out, function, &replacement, &subjectValue, 0, records.data(),
                                            static_cast<int32_t>(records.size()));
  // On failure the result is left as it was, since a replacement function may have thrown. The
  // buffer and the temporary strings are released either way.
  if (code == 0) RValue_SetString(result, out.Text());
  out.Free();
  RValue_Free(&subjectValue);
  if (!function) RValue_Free(&replacement);
}

}  // namespace

TESSARO_BUILTIN(JS_String_Replace) {
  std::string subject;
  if (!ThisText(self, &subject, true)) return;
  RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  const RValue* searchValue = argc > 0 ? &args[0] : &undefinedValue;
  const RValue* replaceValue = argc > 1 ? &args[1] : &undefinedValue;
  // With any other search value, the text is searched for literally and just its first occurrence
  // is replaced.
  if (IsRegExp(searchValue)) {
    RegExpReplace(result, subject, searchValue->pObj, replaceValue);
    return;
  }
  std::string pattern;
  int code = ToText(searchValue, &pattern);
  if (code == JS_RESULT_UNWINDING) return;
  if (code != 0) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  // Both texts are UTF-8, so a byte match starts on a character.
  const size_t found = subject.find(pattern);
  const int32_t at = found == std::string::npos ? -1 : static_cast<int32_t>(found);
  if (at < 0) {
    RValue_SetString(result, subject.c_str());
    return;
  }
  const size_t end = static_cast<size_t>(at) + pattern.size();
  std::string out = subject.substr(0, static_cast<size_t>(at));
  if (JS_IsCallable(replaceValue)) {
    // The callback receives the matched text, its byte offset and the whole subject, in that
    // order. There are no group arguments, because a plain text search has no groups.
    RValue callArgs[3];
    RValue_Init(&callArgs[0]);
    RValue_SetString(&callArgs[0], pattern.c_str());
    RValue_SetReal(&callArgs[1], at);
    RValue_Init(&callArgs[2]);
    RValue_SetString(&callArgs[2], subject.c_str());
    RValue called;
    RValue_SetUndefined(&called);
    code = JS_Call(g_GlobalObject, &called, replaceValue, 3, callArgs);
    std::string text;
    if (code == 0) code = ToText(&called, &text);
    RValue_Free(&called);
    for (RValue& a : callArgs) RValue_Free(&a);
    if (code != 0) return;
    // Text from a callback is inserted as it is; "$" sequences are expanded only in a replacement
    // string.
    out += text;
  } else {
    std::string templateText;
    code = ToText(replaceValue, &templateText);
    if (code == JS_RESULT_UNWINDING) return;
    if (code != 0) {
      JS_ThrowTypeError("NoMessage");
      return;
    }
    // The result grows as needed instead of living in a fixed buffer.
    for (size_t i = 0; i < templateText.size(); ++i) {
      const char c = templateText[i];
      // A "$" that ends the template has nothing to combine with and is kept as it is.
      if (c != '$' || i + 1 == templateText.size()) {
        out += c;
        continue;
      }
      const char next = templateText[++i];
      // Replacing "b" in "abc" with "[$`|$&|$']" inserts "[a|b|c]", so the result is "a[a|b|c]c".
      // An unknown pair such as "$1" is copied unchanged, as there are no groups to refer to.
      if (next == '$')
        out += '$';
      else if (next == '&')
        out += pattern;
      else if (next == '`')
        out += subject.substr(0, static_cast<size_t>(at));
      else if (next == '\'')
        out += subject.substr(end);
      else
        (out += '$') += next;
    }
  }
  out += subject.substr(end);
  RValue_SetString(result, out.c_str());
}

TESSARO_BUILTIN(JS_String_Split) {
  std::string subject;
  if (!ThisText(self, &subject, false)) return;
  RValue list;
  RValue_Init(&list);
  JS_NewArrayObject(&list, nullptr, nullptr, 0, nullptr);
  QBObjectBase* array = list.pObj;
  GCRootScope root(array);
  // -1 stands for no limit; full() is then false however long the array gets.
  int64_t limit = -1;
  if (argc >= 2 && args[1].Kind() != VALUE_UNDEFINED && args[1].Kind() != VALUE_UNSET) {
    RValue u;
    RValue_Init(&u);
    F_JS_ToUint32(&u, &args[1]);
    // A script limit of -1 becomes 4294967295 as an unsigned value and -1 again after the cast,
    // which means no limit.
    limit = static_cast<int32_t>(static_cast<uint32_t>(RValue_ToReal(&u)));
    if (limit < 0) limit = -1;  // above 2^31 counts as no limit
  }
  const char* s = subject.c_str();
  const int n = static_cast<int>(subject.size());
  // The result is replaced only once the list is complete, so returning on a failed separator
  // conversion leaves it untouched.
  auto finish = [&] {
    RValue_Free(result);
    *result = list;
  };
  auto full = [&] { return limit >= 0 && ArrayLength(array) >= limit; };
  if (argc < 1 || args[0].Kind() == VALUE_UNDEFINED || args[0].Kind() == VALUE_UNSET) {
    AppendText(array, s, n);
    finish();
    return;
  }
  if (IsRegExp(&args[0])) {
    const CompiledPattern* p = PatternOf(args[0].pObj);
    if (limit == 0) {
      finish();
      return;
    }
    int vector[100];
    if (n == 0) {
      if (Find(p, s, 0, 0, vector, 100, "unkown error\n") < 0) AppendText(array, s, 0);
      finish();
      return;
    }
    // p0 is where the current piece begins, and q is where the next search starts.
    int p0 = 0, q = 0;
    while (q < n) {
      const int rc = Find(p, s, n, q, vector, 100, "unkown error\n");
      if (rc < 0) break;
      q += 1;
      const int b = vector[0], e = vector[1];
      if (rc > 0 && e != p0) {
        AppendText(array, s + p0, b - p0);
        if (full()) break;
        // Captured groups are placed between the pieces, so "a1b" split by /(\d)/ gives "a", "1",
        // "b". They count towards the limit, which is why it is tested for each group.
        for (int i = 1; i < rc && !full(); ++i) {
          if (vector[2 * i] < 0) {
            RValue u;
            RValue_SetUndefined(&u);
            JS_ArrayStore_SetAt(JS_ElementStore(array), ArrayLength(array), &u);
          } else {
            AppendText(array, s + vector[2 * i], vector[2 * i + 1] - vector[2 * i]);
          }
        }
        if (full()) break;
        q = e;
        p0 = e;
      }
    }
    // The tail is added even when empty: "a1" split by /\d/ gives "a" and "". When the limit ended
    // the loop, the tail is dropped.
    if (!full()) AppendText(array, s + p0, n - p0);
    finish();
    return;
  }
  std::string separator;
  // Converted before the limit is looked at, so a separator that cannot become text raises an
  // error even with a limit of 0.
  const int code = ToText(&args[0], &separator);
  if (code == JS_RESULT_UNWINDING) return;
  if (code != 0) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  if (limit == 0) {
    finish();
    return;
  }
  if (n == 0) {
    if (JS_String_SplitMatch(s, 0, separator.c_str()) < 0) AppendText(array, s, 0);
    finish();
    return;
  }
  int p0 = 0;
  for (int q = 0; q < n;) {
    // The helper tests for the separator at q itself and returns its end, or a negative value. For
    // "a,b,c" and ",", q=1 gives 2 and adds "a", q=3 gives 4 and adds "b", and "c" is left for the
    // tail.
    const int e = JS_String_SplitMatch(s, q, separator.c_str());
    // An end equal to p0 is an empty separator at the start of a piece. Accepting it would add an
    // empty piece and leave q in place for good.
    if (e >= 0 && e != p0) {
      AppendText(array, s + p0, q - p0);
      // Returns from here so that the tail below is not added on top of a full array.
      if (full()) {
        finish();
        return;
      }
      p0 = e;
      q = e;
    } else {
      ++q;
    }
  }
  AppendText(array, s + p0, n - p0);
  finish();
}
