// describeType: the class of a unit as an XML element naming the class and its base.

#include "object/describe_type.h"

#include "object/unit.h"
#include "values/xml_unit.h"

CUnit* DescribeType(CUnit* unit) {
    CXML* type = new CXML();
    type->SetElementName("type");
    type->AddAttribute("name", unit->GetClassName());
    CXML* base = type->AddChildElement("extendsClass");
    base->AddAttribute("type", "Object");
    return type;
}
