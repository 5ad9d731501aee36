// Small builders for the Sign panel's controls, each named for screen readers.

let made = 0;

/** A fresh id for an element the panel labels by id. */
export function freshId(stem: string): string {
  return `sign-${stem}-${++made}`;
}

export function element<K extends keyof HTMLElementTagNameMap>(
  doc: Document,
  tag: K,
  className?: string,
  text?: string,
): HTMLElementTagNameMap[K] {
  const el = doc.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

/** A button that does not submit the panel's form. */
export function actionButton(doc: Document, text: string, label?: string): HTMLButtonElement {
  const b = element(doc, "button", "btn", text);
  b.type = "button";
  if (label) b.setAttribute("aria-label", label);
  return b;
}

/** A group of radio buttons under a legend; gives the group and its inputs by value. */
export function radioGroup<V extends string>(
  doc: Document,
  legend: string,
  choices: readonly { value: V; label: string }[],
  chosen: V,
): { group: HTMLFieldSetElement; inputs: Map<V, HTMLInputElement> } {
  const group = element(doc, "fieldset", "sign-choice");
  group.append(element(doc, "legend", undefined, legend));
  const name = freshId("radio");
  const inputs = new Map<V, HTMLInputElement>();
  for (const choice of choices) {
    const input = element(doc, "input");
    input.type = "radio";
    input.name = name;
    input.value = choice.value;
    input.checked = choice.value === chosen;
    const label = element(doc, "label");
    label.append(input, ` ${choice.label}`);
    group.append(label);
    inputs.set(choice.value, input);
  }
  return { group, inputs };
}

/** The value of the checked radio of `inputs`. */
export function checkedValue<V extends string>(inputs: Map<V, HTMLInputElement>, fallback: V): V {
  for (const [value, input] of inputs) if (input.checked) return value;
  return fallback;
}

/** A labelled text field. */
export function textField(
  doc: Document,
  labelText: string,
): { label: HTMLLabelElement; input: HTMLInputElement } {
  const input = element(doc, "input");
  input.type = "text";
  input.id = freshId("field");
  input.autocomplete = "off";
  input.spellcheck = false;
  const label = element(doc, "label", "sign-field", labelText);
  label.htmlFor = input.id;
  return { label, input };
}

/** A labelled check box. */
export function checkBox(
  doc: Document,
  labelText: string,
  checked: boolean,
): { label: HTMLLabelElement; input: HTMLInputElement } {
  const input = element(doc, "input");
  input.type = "checkbox";
  input.checked = checked;
  const label = element(doc, "label", "sign-check");
  label.append(input, ` ${labelText}`);
  return { label, input };
}
