#!/usr/bin/env python3
"""The Group Policy template against what the control and the host read: every policy's key,
value name and registry type is one the readers take (found in their sources, not restated
here), every value they read has a policy, and every string and presentation reference of the
ADMX resolves in the ADML.

  policy_template_test.py <source dir>
"""
import re
import sys
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

SOURCE = Path(sys.argv[1])
ADMX = SOURCE / "packaging/policy/torvadex.admx"
ADML = SOURCE / "packaging/policy/en-US/torvadex.adml"
NS = {"p": "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"}
# The registry type each ADMX element writes.
ELEMENT_TYPES = {"multiText": "REG_MULTI_SZ", "text": "REG_SZ", "decimal": "REG_DWORD", "list": "REG_SZ"}
READER_SOURCES = ("sitelock", "trace", "host", "module", "server", "win", "control")


def readers():
    """{value name: (key, {registry types the reader takes})} from the Windows sources that read
    the policy key: its constants kPolicyKey and k<Name>[] = L"<Name>", and the types the file
    accepts."""
    found = {}
    for folder in READER_SOURCES:
        for source in sorted((SOURCE / folder).glob("*.cpp")) if (SOURCE / folder).is_dir() else []:
            text = source.read_text(encoding="utf-8")
            key = re.search(r'kPolicyKey\[\]\s*=\s*L"([^"]+)"', text)
            if not key:
                continue
            types = {name for name in ("REG_MULTI_SZ", "REG_DWORD") if name in text}
            if re.search(r"\bREG_SZ\b|RRF_RT_REG_SZ", text):
                types.add("REG_SZ")
            for name in re.findall(r'k(\w+)\[\]\s*=\s*L"(\w+)"', text):
                if name[0] == name[1]:
                    found[name[1]] = (key.group(1).replace("\\\\", "\\"), types)
    return found


class PolicyTemplate(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.admx = ElementTree.parse(ADMX).getroot()
        cls.adml = ElementTree.parse(ADML).getroot()
        cls.readers = readers()

    def test_the_readers_were_found(self):
        self.assertEqual(set(self.readers), {"AllowedSites", "AllowedComPorts", "TraceFile"})

    def test_every_policy_writes_what_a_reader_takes_and_every_value_read_has_one(self):
        written = {}
        for policy in self.admx.iterfind("p:policies/p:policy", NS):
            self.assertEqual(policy.get("class"), "Machine", "the readers read HKEY_LOCAL_MACHINE only")
            for element in policy.find("p:elements", NS):
                tag = element.tag.split("}")[1]
                written[element.get("valueName")] = (element.get("key", policy.get("key")), ELEMENT_TYPES[tag])
        self.assertEqual(set(written), set(self.readers))
        for name, (key, registry_type) in written.items():
            with self.subTest(value=name):
                reader_key, reader_types = self.readers[name]
                self.assertEqual(key, reader_key)
                self.assertIn(registry_type, reader_types)

    def test_every_reference_resolves(self):
        strings = {string.get("id") for string in self.adml.iterfind(".//p:stringTable/p:string", NS)}
        presentations = {item.get("id"): item for item in self.adml.iterfind(".//p:presentationTable/p:presentation", NS)}
        text = ADMX.read_text(encoding="utf-8")
        for kind, name in re.findall(r"\$\((string|presentation)\.([^)]+)\)", text):
            with self.subTest(reference=f"{kind}.{name}"):
                self.assertIn(name, strings if kind == "string" else presentations)
        categories = {category.get("name") for category in self.admx.iterfind("p:categories/p:category", NS)}
        supported = {item.get("name") for item in self.admx.iterfind(".//p:supportedOn//p:definition", NS)}
        for policy in self.admx.iterfind("p:policies/p:policy", NS):
            with self.subTest(policy=policy.get("name")):
                self.assertIn(policy.find("p:parentCategory", NS).get("ref"), categories)
                self.assertIn(policy.find("p:supportedOn", NS).get("ref"), supported)
                self.assertTrue(policy.get("explainText"), "an administrator reads the explanation in the editor")
                presentation = presentations[re.match(r"\$\(presentation\.(.+)\)", policy.get("presentation")).group(1)]
                element_ids = {element.get("id") for element in policy.find("p:elements", NS)}
                self.assertEqual({item.get("refId") for item in presentation}, element_ids)

    def test_explanations_say_what_an_empty_list_means_the_origin_form_and_the_port_numbers(self):
        strings = {string.get("id"): string.text for string in self.adml.iterfind(".//p:stringTable/p:string", NS)}
        self.assertIn("https://*.domain", strings["AllowedSites_Explain"])
        self.assertIn("empty list", strings["AllowedSites_Explain"])
        self.assertIn("1 to 32767", strings["AllowedComPorts_Explain"])
        self.assertIn("empty list", strings["AllowedComPorts_Explain"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
