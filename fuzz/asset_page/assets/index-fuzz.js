export const page = "fuzz";
