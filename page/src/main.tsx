import { render } from "preact";
import { App } from "./App";
import "./App.css";

const root = document.getElementById("root");
if (root) {
  render(<App />, root);
}
