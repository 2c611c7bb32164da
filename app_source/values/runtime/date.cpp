/*
 * Keeps a date as a count of seconds and lets scripts read or change it one local field at a time.
 * A getter breaks the seconds down and picks a field; a setter does the same, replaces the field
 * and composes new seconds, so no fields are kept between calls. When composing fails, the date
 * holds a marker: field getters then answer 0 and field setters do nothing until the date is given
 * a new time, for example by setTime. The date-only and time-only texts are cut from the full text
 * at fixed positions.
 */
#include "values/runtime/date.h"

#include <cstring>

#include "core/text_string.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/local_time.h"
#include "values/value_class_support.h"
#include "values/value_units.h"

namespace {

const CUnitClass kDateClass = {
    kTypeDate, "Date", nullptr, nullptr, nullptr, nullptr, 0, 6, 0, kDefaultDisplayColor, nullptr,
    &RegisterDateMethods,
};

CDate* DateOf(CUnit* self) { return static_cast<CDate*>(self); }

// The local fields of the date; false when it has none.
bool FieldsOf(CDate* date, CLocalTime& fields) {
    // The marker is tested first so that it is never handed to the conversion as if it were a
    // time.
    return date->time != CDate::kInvalidTime && BreakDownLocalTime(date->time, fields);
}

// The date becomes the time of the fields. The zone decides whether they are summer time, so a clock
// time stays what it says across a change. A failure is reported and leaves the date without a time.
void Compose(CDate* date, CLocalTime& fields, CScriptContext* ctx) {
    // A winter date breaks down as not being in summer time. If that were kept while setMonth
    // moves the date into summer, the clock time would come out an hour off.
    fields.summerTime = -1;
    int64_t seconds;
    if (ComposeLocalTime(fields, seconds)) {
        date->time = seconds;
        return;
    }
    date->time = CDate::kInvalidTime;
    ReportScriptError("The date cannot be represented in local time", ctx);
}

// ---------------------------------------------------------------------------------------------
// Script methods

template <int32_t CLocalTime::*Field, int32_t Offset>
CUnit* GetField(CUnit* self, CMethodCall&) {
    CLocalTime fields;
    // The 0 is returned without the offset, so getFullYear also gives 0 for a date without a time,
    // and not 1900.
    if (!FieldsOf(DateOf(self), fields)) return NewIntegerUnit(0);
    // The field and offset are template arguments, so this one body serves all the field getters.
    // For 2008 the stored year is 108: getYear returns 108, and getFullYear adds 1900.
    return NewIntegerUnit(fields.*Field + Offset);
}

// One local field replaced by the argument's integer conversion less the offset.
template <int32_t CLocalTime::*Field, int32_t Offset>
CUnit* SetField(CUnit* self, CMethodCall& call) {
    CDate* date = DateOf(self);
    CLocalTime fields;
    int32_t value = call.ArgInteger(0);
    // Without a time there are no other fields to keep, so the date stays as it is.
    if (!FieldsOf(date, fields)) return nullptr;
    // setFullYear with 2008 and setYear with 108 both store 108.
    fields.*Field = value - Offset;
    Compose(date, fields, call.ctx);
    return nullptr;
}

CUnit* Date_getTime(CUnit* self, CMethodCall&) {
    // Scripts receive the low 32 bits of the seconds. A date without a time therefore shows as
    // 4294967295.
    return NewUnsignedUnit(static_cast<uint32_t>(static_cast<uint64_t>(DateOf(self)->time)));
}

CUnit* Date_setTime(CUnit* self, CMethodCall& call) {
    // An unsigned argument can never equal the marker, so this also gives a usable time back to a
    // date that had lost it.
    DateOf(self)->time = call.ArgUnsigned(0);
    return nullptr;
}

CUnit* Date_toString(CUnit* self, CMethodCall& call) { return NewStringUnit(self->AsText(call.ctx)); }

// The text without its clock time (8 characters from index 11).
CUnit* Date_toDateString(CUnit* self, CMethodCall& call) {
    CStringUnit* text = NewStringUnit(self->AsText(call.ctx));
    // "Wed Jul  1 12:00:00 2008\n" becomes "Wed Jul  1  2008\n": the spaces on both sides of the
    // clock time stay, and so does the line end.
    text->text.Delete(11, 8);
    return text;
}

// The clock time: characters 11 to 18 of the text.
CUnit* Date_toTimeString(CUnit* self, CMethodCall& call) {
    CStringUnit* text = NewStringUnit(self->AsText(call.ctx));
    text->text.Slice(11, 19);
    return text;
}

constexpr int32_t kEveryMode = -1;
constexpr int32_t kYearBase = 1900;

const MethodRow kDateMethods[] = {
    {"getDate", &GetField<&CLocalTime::day, 0>, 0, 0, "", kEveryMode},
    {"getDay", &GetField<&CLocalTime::weekday, 0>, 0, 0, "", kEveryMode},
    {"getFullYear", &GetField<&CLocalTime::year, kYearBase>, 0, 0, "", kEveryMode},
    {"getHours", &GetField<&CLocalTime::hour, 0>, 0, 0, "", kEveryMode},
    {"getMinutes", &GetField<&CLocalTime::minute, 0>, 0, 0, "", kEveryMode},
    {"getMonth", &GetField<&CLocalTime::month, 0>, 0, 0, "", kEveryMode},
    {"getSeconds", &GetField<&CLocalTime::second, 0>, 0, 0, "", kEveryMode},
    {"getTime", &Date_getTime, 0, 0, "", kEveryMode},
    {"getYear", &GetField<&CLocalTime::year, 0>, 0, 0, "", kEveryMode},
    {"setDate", &SetField<&CLocalTime::day, 0>, 1, 1, "date", kEveryMode},
    {"setFullYear", &SetField<&CLocalTime::year, kYearBase>, 1, 1, "year", kEveryMode},
    {"setHours", &SetField<&CLocalTime::hour, 0>, 1, 1, "hour", kEveryMode},
    {"setMinutes", &SetField<&CLocalTime::minute, 0>, 1, 1, "minute", kEveryMode},
    {"setMonth", &SetField<&CLocalTime::month, 0>, 1, 1, "month", kEveryMode},
    {"setSeconds", &SetField<&CLocalTime::second, 0>, 1, 1, "seconds", kEveryMode},
    {"setTime", &Date_setTime, 1, 1, "time", kEveryMode},
    {"setYear", &SetField<&CLocalTime::year, 0>, 1, 1, "year", kEveryMode},
    {"toString", &Date_toString, 0, 0, "", kEveryMode},
    {"toDateString", &Date_toDateString, 0, 0, "", kEveryMode},
    {"toTimeString", &Date_toTimeString, 0, 0, "", kEveryMode},
};

}  // namespace

const CUnitClass& CDate::Class() const { return kDateClass; }

void CDate::SetNow() { time = CurrentCalendarTime(); }

CUnit* CDate::Clone(uint32_t flags) {
    CDate* copy = NewDateUnit();
    // NewDateUnit has already set the current time, which is what a fresh instance should hold.
    if (flags != kCloneFresh) copy->time = time;
    return copy;
}

const char* CDate::AsText(CScriptContext*) {
    static char text[32];
    CLocalTime fields;
    // The order matters: the first call fills the fields that the second one turns into text.
    if (!FieldsOf(this, fields) || !LocalTimeText(fields, text)) text[0] = 0;
    return text;
}

void CDate::ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) {
    int32_t n = call.ArgCount();
    if (n == 0) return;
    CLocalTime fields;
    int32_t year = call.ArgInteger(0);
    // Both year forms are accepted: 2008 and 108 each give 108.
    fields.year = year > kYearBase ? year - kYearBase : year;
    fields.month = n > 1 ? call.ArgInteger(1) : 0;
    fields.day = n > 2 ? call.ArgInteger(2) : 0;
    fields.hour = n > 3 ? call.ArgInteger(3) : 0;
    fields.minute = n > 4 ? call.ArgInteger(4) : 0;
    fields.second = n > 5 ? call.ArgInteger(5) : 0;
    Compose(this, fields, ctx);
}

CDate* NewDateUnit() {
    CDate* date = TakePooledOrNew<CDate>(kTypeDate);
    // The time is set for pooled and new dates alike, so a reused one does not show the value it
    // was returned with.
    date->SetNow();
    return date;
}

void RegisterDateMethods(CUnit* prototype) { RegisterMethodTable(prototype, kDateMethods); }
